// Extension registry and manifest hot paths at start-up and on every settings change: 1,000 stored references
// loaded (target: median under 20 ms), one reference upserted into 1,000 with the flush (under 60 ms), and 200
// package manifests loaded and checked (under 200 ms).
#include "plugins/extensionreferencestore.h"
#include "plugins/manifestloader.h"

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

#include <memory>

namespace {

// One temporary directory for the whole process, shared by the registry, upsert and package
// fixtures. It is made on the first call and removed with its contents when statics are destroyed
// after main, so a path under it stays good for every repetition, and fixtures must use different
// names inside it.
QTemporaryDir* scratch()
{
    static QTemporaryDir dir;
    return &dir;
}

// Every third a user control action, the others canonical packages with some user state.
QVariantMap storedItem(int i)
{
    const QString id = QStringLiteral("vendor.plugin%1").arg(i);
    // Multiples of three from 0 to 999 give 334 user control items; the other 666 are canonical.
    if (i % 3 == 0)
        return {
            {QStringLiteral("schema_version"), 3},
            {QStringLiteral("execution_contract"), QStringLiteral("user_control_v1")},
            {QStringLiteral("id"), id},
            {QStringLiteral("enabled"), true},
            {QStringLiteral("addedAt"), qlonglong(1700000000 + i)},
            {QStringLiteral("display_name"), QStringLiteral("Action %1").arg(i)},
            {QStringLiteral("capability_hints"), QVariantList{2}},
            {QStringLiteral("user_control_action"),
             QVariantMap{{QStringLiteral("executable"), QStringLiteral("/usr/bin/tool%1").arg(i)},
                         {QStringLiteral("arguments"), QStringList{QStringLiteral("${input_file}")}},
                         {QStringLiteral("extensions"), QStringList{QStringLiteral("txt"), QStringLiteral("md")}}}}};
    // Enabled and ordering vary with the index: item 1 is disabled with ordering 1, item 2 enabled
    // with ordering 2. The package roots are only strings here; no fixture creates them.
    return {{QStringLiteral("schema_version"), 2},
            {QStringLiteral("execution_contract"), QStringLiteral("canonical_v1")},
            {QStringLiteral("id"), id},
            {QStringLiteral("enabled"), i % 2 == 0},
            {QStringLiteral("addedAt"), qlonglong(1700000000 + i)},
            {QStringLiteral("capability_ordering"), QVariantMap{{QStringLiteral("0"), i}}},
            {QStringLiteral("overrides"),
             QVariantMap{{QStringLiteral("extensions"), QStringList{QStringLiteral("pdf"), QStringLiteral("png")}}}},
            {QStringLiteral("manifest_reference"),
             QVariantMap{{QStringLiteral("package_root"), QStringLiteral("/opt/glim/plugins/p%1").arg(i)},
                         {QStringLiteral("manifest_relative_path"), QStringLiteral("plugin.json")}}}};
}

// Path of the stored registry, written once by the static's initialiser on the first call and
// reused afterwards. A benchmark that writes has to work on a copy, or the load benchmarks would
// read its changes.
QString registryIni()
{
    static const QString path = [] {
        const QString p = scratch()->filePath(QStringLiteral("registry.ini"));
        QSettings s(p, QSettings::IniFormat);
        QVariantList items;
        for (int i = 0; i < 1000; ++i)
            items << storedItem(i);
        // The value reaches the file at the latest when `s` is destroyed on leaving the lambda,
        // which is before any caller gets the path.
        s.setValue(QStringLiteral("Plugins/registry"), items);
        return p;
    }();
    return path;
}

void BM_LoadThousandReferences(benchmark::State& state)
{
    // Settings and store are set up outside the loop, so only loadReferences is timed. The count
    // check keeps a short read from passing as a fast one.
    QSettings settings(registryIni(), QSettings::IniFormat);
    const ExtensionReferenceStore store(&settings, 0);
    for (auto _ : state) {
        const QList<ExtensionRegistryReference> refs = store.loadReferences();
        if (refs.size() != 1000)
            state.SkipWithError("not every reference was read");
        benchmark::DoNotOptimize(refs);
    }
}
// Nine repetitions with aggregates only: the report holds the median, which the target refers to,
// and not the single runs.
BENCHMARK(BM_LoadThousandReferences)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The same from the file: the settings opened and the stored list decoded first, as at start-up.
void BM_OpenAndLoadThousandReferences(benchmark::State& state)
{
    for (auto _ : state) {
        QSettings settings(registryIni(), QSettings::IniFormat);
        // The store is a temporary that ends with this statement; the list is held by value and
        // outlives it.
        const QList<ExtensionRegistryReference> refs = ExtensionReferenceStore(&settings, 0).loadReferences();
        if (refs.size() != 1000)
            state.SkipWithError("not every reference was read");
        benchmark::DoNotOptimize(refs);
    }
}
BENCHMARK(BM_OpenAndLoadThousandReferences)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Times one changed reference written into a full registry, on a private copy of the registry
// file.
void BM_UpsertIntoThousandWithSync(benchmark::State& state)
{
    const QString path = scratch()->filePath(QStringLiteral("upsert.ini"));
    // QFile::copy refuses to overwrite, and the library calls this function several times, so the
    // copy left by the previous call has to go first.
    QFile::remove(path);
    QFile::copy(registryIni(), path);
    QSettings settings(path, QSettings::IniFormat);
    ExtensionReferenceStore store(&settings, 0);
    ExtensionRegistryReference ref = store.loadReferences().at(500);
    for (auto _ : state) {
        // Flipping the flag makes each upsert differ from the one before it; the id stays the
        // same, so the registry is updated and does not grow with the iterations.
        ref.enabled = !ref.enabled;
        QString error;
        if (!store.upsertReference(ref, &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_UpsertIntoThousandWithSync)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Writes 200 package folders once and returns their roots. Each has the files its manifest names,
// bin/run.sh and icon.png, because the benchmark expects every manifest to be accepted.
QStringList manifestFolders()
{
    static const QStringList roots = [] {
        QStringList out;
        const QString base = scratch()->filePath(QStringLiteral("packages"));
        for (int i = 0; i < 200; ++i) {
            const QString root = QStringLiteral("%1/p%2").arg(base).arg(i);
            QDir().mkpath(root + QStringLiteral("/bin"));
            QFile tool(root + QStringLiteral("/bin/run.sh"));
            tool.open(QIODevice::WriteOnly);
            tool.write("#!/bin/sh\n");
            tool.close();
            // Adds the owner's execute bit to the permissions the file already has, so reading and
            // writing stay as the umask left them.
            tool.setPermissions(tool.permissions() | QFile::ExeOwner);
            QFile icon(root + QStringLiteral("/icon.png"));
            icon.open(QIODevice::WriteOnly);
            // One byte is no valid PNG, so this fixture holds only while loading a manifest does
            // not decode the icon.
            icon.write("x");
            // Icon and command are relative to the package root. The extensions come once with a
            // leading dot and once without, so both spellings are exercised.
            const QJsonObject m{
                {QStringLiteral("schema_version"), 1},
                {QStringLiteral("id"), QStringLiteral("vendor.plugin%1").arg(i)},
                {QStringLiteral("name"), QStringLiteral("Plug-in %1").arg(i)},
                {QStringLiteral("version"), QStringLiteral("1.2.3")},
                {QStringLiteral("icon_path"), QStringLiteral("icon.png")},
                {QStringLiteral("backend"), QStringLiteral("process")},
                {QStringLiteral("capabilities"), QJsonArray{QStringLiteral("preview"), QStringLiteral("control")}},
                {QStringLiteral("extensions"), QJsonArray{QStringLiteral(".pdf"), QStringLiteral("png")}},
                {QStringLiteral("command"), QStringLiteral("bin/run.sh")},
                {QStringLiteral("invocations"),
                 QJsonObject{{QStringLiteral("preview"),
                              QJsonObject{{QStringLiteral("arguments"), QJsonArray{QStringLiteral("${input_file}"),
                                                                                   QStringLiteral("${output_file}")}}}},
                             {QStringLiteral("control"), QJsonObject{{QStringLiteral("arguments"),
                                                                      QJsonArray{QStringLiteral("${input_file}")}}}}}}};
            QFile f(root + QStringLiteral("/plugin.json"));
            f.open(QIODevice::WriteOnly);
            // The file is closed, and its buffer flushed, when `f` leaves scope at the end of this
            // pass, before the finished list is returned.
            f.write(QJsonDocument(m).toJson());
            out << root;
        }
        return out;
    }();
    return roots;
}

void BM_LoadTwoHundredManifests(benchmark::State& state)
{
    // Called before the loop, so creating the packages on the first call is not timed.
    const QStringList roots = manifestFolders();
    QProcessEnvironment env;
    // A fixed PATH in an otherwise empty environment keeps the result independent of the shell
    // that starts the benchmark.
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    for (auto _ : state) {
        int loaded = 0;
        for (const QString& root : roots) {
            const ManifestLoadResult r = loadCanonicalManifest({root + QStringLiteral("/plugin.json"), root, env});
            loaded += r.record ? 1 : 0;
        }
        // All 200 must yield a record; a manifest refused early would cost less and flatter the
        // time.
        if (loaded != roots.size())
            state.SkipWithError("a manifest was refused");
    }
}
BENCHMARK(BM_LoadTwoHundredManifests)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any benchmark runs, so that formatting debug messages does not count in the
    // timings.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
