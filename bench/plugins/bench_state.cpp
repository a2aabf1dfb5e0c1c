// Extension state hot paths: a full refresh of 200 canonical packages under the install root (resolution, the
// write-back, flushed when it changes the stored references, the runtime registry replaced; target: median under
// 400 ms), and the viewer-name conflict scan of
// 2,000 records (under 50 ms); the resident program's reload of 50 referenced packages as the interface thread runs it
// (journal and registry reads, the install-root scan, the service's reload) and the scan alone, against reading the
// 50 manifests, which any reload does; and the same reload in its two halves, InterfacePart timing only what stays on
// the interface thread (the settings read before and the apply after) and WorkerPart the worker's share; the refresh
// the runtime switch then runs over the same 50, as it nearly always is and with a reference changed.
#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionreferencestore.h"
#include "plugins/extensionreload.h"
#include "plugins/extensionstateservice.h"
#include "plugins/installedpackages.h"
#include "plugins/pluginpackagestore.h"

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

// `count` process plug-in packages with Preview and Property under `installRoot`, each referenced from the registry
// with some user state.
QString packagesIni(const QString& name, const QString& installRoot, int count)
{
    QVariantList items;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("vendor.plugin%1").arg(i);
        const QString root = installRoot + QStringLiteral("/p%1").arg(i);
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
        items << QVariantMap{{QStringLiteral("schema_version"), 2},
                             {QStringLiteral("execution_contract"), QStringLiteral("canonical_v1")},
                             {QStringLiteral("id"), id},
                             {QStringLiteral("enabled"), i % 2 == 0},
                             {QStringLiteral("addedAt"), qlonglong(1700000000 + i)},
                             {QStringLiteral("capability_ordering"), QVariantMap{{QStringLiteral("0"), i}}},
                             {QStringLiteral("manifest_reference"),
                              QVariantMap{{QStringLiteral("package_root"), root},
                                          {QStringLiteral("manifest_relative_path"), QStringLiteral("plugin.json")}}}};
    }
    const QString path = scratch()->filePath(name);
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("Plugins/registry"), items);
    s.sync();
    return path;
}

QString refreshIni()
{
    static const QString ini = packagesIni(QStringLiteral("refresh.ini"), installRoot(), 200);
    return ini;
}

QString fiftyRoot()
{
    return scratch()->filePath(QStringLiteral("fifty"));
}

QString fiftyIni()
{
    static const QString ini = packagesIni(QStringLiteral("fifty.ini"), fiftyRoot(), 50);
    return ini;
}

// What the resident program's reload runs on the interface thread before a runtime switch.
void BM_ReloadFiftyPackages(benchmark::State& state)
{
    QSettings settings(fiftyIni(), QSettings::IniFormat);
    ExtensionStateService service(&settings, ExtensionServiceContext{}, 0);
    for (auto _ : state) {
        const PluginPackageStore packages(&settings);
        const QList<PackageCandidate> candidates = packages.readCandidates();
        const QList<PendingDeletion> deletions = packages.readPendingDeletions();
        const QList<ExtensionRegistryReference> references = ExtensionReferenceStore(&settings, 0).loadReferences();
        ExtensionServiceContext context;
        context.environment = QProcessEnvironment::systemEnvironment();
        context.installRoot = fiftyRoot();
        context.packageSelection = scanInstalledPackages(fiftyRoot(), references, deletions, candidates);
        if (context.packageSelection->packages.size() != 50)
            state.SkipWithError("scan failed");
        service.reload(context);
    }
}
BENCHMARK(BM_ReloadFiftyPackages)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The reload as the resident program runs it now: the settings copied and the result applied on the interface
// thread, the scan and the resolution in between on a worker. One benchmark for each side, each pausing the other's
// timing, so that the two add up to the whole.
void reloadInHalves(benchmark::State& state, bool interfacePart)
{
    QSettings settings(fiftyIni(), QSettings::IniFormat);
    ExtensionStateService service(&settings, ExtensionServiceContext{}, 0);
    for (auto _ : state) {
        if (!interfacePart)
            state.PauseTiming();
        ExtensionServiceContext context;
        context.environment = QProcessEnvironment::systemEnvironment();
        context.installRoot = fiftyRoot();
        ExtensionReloadInput input = readExtensionReloadInput(&settings, std::move(context));
        if (interfacePart)
            state.PauseTiming();
        else
            state.ResumeTiming();
        PreparedExtensionState prepared = prepareExtensionReload(std::move(input));
        if (interfacePart)
            state.ResumeTiming();
        else
            state.PauseTiming();
        if (prepared.context.packageSelection->packages.size() != 50)
            state.SkipWithError("scan failed");
        service.applyReload(std::move(prepared));
        if (!interfacePart)
            state.ResumeTiming();
    }
}

void BM_ReloadFiftyPackagesInterfacePart(benchmark::State& state)
{
    reloadInHalves(state, true);
}
BENCHMARK(BM_ReloadFiftyPackagesInterfacePart)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_ReloadFiftyPackagesWorkerPart(benchmark::State& state)
{
    reloadInHalves(state, false);
}
BENCHMARK(BM_ReloadFiftyPackagesWorkerPart)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ScanFiftyPackages(benchmark::State& state)
{
    QSettings settings(fiftyIni(), QSettings::IniFormat);
    const QList<ExtensionRegistryReference> references = ExtensionReferenceStore(&settings, 0).loadReferences();
    for (auto _ : state) {
        const InstallRootInventory scanned = scanInstalledPackages(fiftyRoot(), references, {}, {});
        if (scanned.packages.size() != 50)
            state.SkipWithError("scan failed");
    }
}
BENCHMARK(BM_ScanFiftyPackages)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The reference: the 50 folders listed and each manifest read once.
void BM_ReadFiftyManifests(benchmark::State& state)
{
    fiftyIni();
    for (auto _ : state) {
        qsizetype bytes = 0;
        for (const QFileInfo& folder : QDir(fiftyRoot()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(folder.absoluteFilePath() + QStringLiteral("/plugin.json"));
            if (f.open(QIODevice::ReadOnly))
                bytes += f.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadFiftyManifests)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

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

// The refresh that the runtime switch runs on the interface thread right after a reload's result is applied, over the
// 50 packages; the reload itself is not timed. Nearly always it changes no stored reference, and writes nothing; with
// `changeOne` a reference's stored name is another before each (a package updated since), so that the write-back is
// set and flushed.
void switchRefresh(benchmark::State& state, bool changeOne)
{
    const QString key = QStringLiteral("Plugins/registry");
    const QString nameKey = QStringLiteral("display_name");
    QSettings settings(fiftyIni(), QSettings::IniFormat);
    ExtensionServiceContext context;
    context.environment = QProcessEnvironment::systemEnvironment();
    context.installRoot = fiftyRoot();
    ExtensionStateService service(&settings, context, 0);
    for (auto _ : state) {
        state.PauseTiming();
        if (changeOne) {
            QVariantList items = settings.value(key).toList();
            QVariantMap first = items.value(0).toMap();
            first.insert(nameKey, QStringLiteral("Renamed"));
            items[0] = first;
            settings.setValue(key, items);
        }
        service.applyReload(prepareExtensionReload(readExtensionReloadInput(&settings, context)));
        state.ResumeTiming();
        const ExtensionRefreshSummary summary = service.refresh();
        if (!summary.ok || service.currentState()->records().size() != 50)
            state.SkipWithError("refresh failed");
    }
    if (settings.value(key).toList().value(0).toMap().value(nameKey) != QStringLiteral("Plugin 0"))
        state.SkipWithError("the changed reference was not written back");
}

void BM_SwitchRefreshFiftyPackages(benchmark::State& state)
{
    switchRefresh(state, false);
}
BENCHMARK(BM_SwitchRefreshFiftyPackages)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_SwitchRefreshFiftyOneChanged(benchmark::State& state)
{
    switchRefresh(state, true);
}
BENCHMARK(BM_SwitchRefreshFiftyOneChanged)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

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
