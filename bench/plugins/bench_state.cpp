// Extension state hot paths: a full refresh of 200 canonical packages under the install root (resolution, write-back
// with the flush, the runtime registry replaced; target: median under 400 ms), and the viewer-name conflict scan of
// 2,000 records (under 50 ms).
#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionstateservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir* scratch()
{
    static QTemporaryDir dir;
    return &dir;
}

QString installRoot()
{
    return scratch()->filePath(QStringLiteral("plugins"));
}

// 200 process plug-in packages with Preview and Property, each referenced from the registry with some user state.
QString refreshIni()
{
    static const QString ini = [] {
        QVariantList items;
        for (int i = 0; i < 200; ++i) {
            const QString id = QStringLiteral("vendor.plugin%1").arg(i);
            const QString root = installRoot() + QStringLiteral("/p%1").arg(i);
            QDir().mkpath(root);
            QFile run(root + QStringLiteral("/run.sh"));
            run.open(QIODevice::WriteOnly);
            run.write("#!/bin/sh\n");
            run.close();
            run.setPermissions(run.permissions() | QFile::ExeOwner);
            const QJsonObject manifest{
                {"schema_version", 1},
                {"id", id},
                {"name", QStringLiteral("Plugin %1").arg(i)},
                {"backend", "process"},
                {"capabilities", QJsonArray{"preview", "property"}},
                {"extensions", QJsonArray{QStringLiteral("x%1").arg(i), "txt"}},
                {"command", "run.sh"},
                {"invocations",
                 QJsonObject{{"preview", QJsonObject{{"arguments", QJsonArray{"${input_file}", "${output_file}"}}}},
                             {"property", QJsonObject{{"arguments", QJsonArray{"${input_file}"}}}}}}};
            QFile f(root + QStringLiteral("/plugin.json"));
            f.open(QIODevice::WriteOnly);
            f.write(QJsonDocument(manifest).toJson());
            items << QVariantMap{
                {QStringLiteral("schema_version"), 2},
                {QStringLiteral("execution_contract"), QStringLiteral("canonical_v1")},
                {QStringLiteral("id"), id},
                {QStringLiteral("enabled"), i % 2 == 0},
                {QStringLiteral("addedAt"), qlonglong(1700000000 + i)},
                {QStringLiteral("capability_ordering"), QVariantMap{{QStringLiteral("0"), i}}},
                {QStringLiteral("manifest_reference"),
                 QVariantMap{{QStringLiteral("package_root"), root},
                             {QStringLiteral("manifest_relative_path"), QStringLiteral("plugin.json")}}}};
        }
        const QString path = scratch()->filePath(QStringLiteral("refresh.ini"));
        QSettings s(path, QSettings::IniFormat);
        s.setValue(QStringLiteral("Plugins/registry"), items);
        s.sync();
        return path;
    }();
    return ini;
}

void BM_RefreshTwoHundredPackages(benchmark::State& state)
{
    QSettings settings(refreshIni(), QSettings::IniFormat);
    ExtensionServiceContext context;
    context.installRoot = installRoot();
    ExtensionStateService service(&settings, context, 0);
    for (auto _ : state) {
        const ExtensionRefreshSummary summary = service.refresh();
        if (!summary.ok || service.currentState()->records().size() != 200)
            state.SkipWithError("refresh failed");
    }
}
BENCHMARK(BM_RefreshTwoHundredPackages)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// 2,000 enabled Preview records: library plug-ins and canonical ones, one in ten sharing a name with another.
QList<ExtensionRecord> scanRecords()
{
    QList<ExtensionRecord> records;
    for (int i = 0; i < 2000; ++i) {
        ExtensionRecord r;
        r.id = QStringLiteral("vendor.viewer%1").arg(i);
        r.executionContract = i % 2 ? ExecutionContract::Legacy : ExecutionContract::CanonicalV1;
        r.backend = i % 2 ? ExtensionBackend::Dll : ExtensionBackend::Process;
        r.name = i % 10 == 1 ? QStringLiteral("vendor.viewer%1").arg(i - 1) : QStringLiteral("Viewer %1").arg(i);
        r.capabilities = {ExtensionCapability::Preview};
        r.extensions = {QStringLiteral("v%1").arg(i)};
        r.state.enabled = true;
        records << r;
    }
    return records;
}

void BM_ConflictScanTwoThousand(benchmark::State& state)
{
    const QList<ExtensionRecord> records = scanRecords();
    for (auto _ : state) {
        const QList<ViewerNameConflict> conflicts = collectViewerNameConflicts(records);
        if (conflicts.size() != 200)
            state.SkipWithError("unexpected conflicts");
        benchmark::DoNotOptimize(conflicts);
    }
}
BENCHMARK(BM_ConflictScanTwoThousand)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
