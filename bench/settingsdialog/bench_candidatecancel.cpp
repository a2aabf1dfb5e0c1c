// The interface thread's share of cancelling a deployed plug-in package, against the journalled removal run in place
// (what a cancel cost before its removal went to a worker), interleaved: each iteration cancels one package each way.
// Counters: in_place_ms and interface_ms per package of kFiles files, ratio = interface / in place.
#include "settingsdialog/install/plugininstallertask.h"

#include "plugins/packageremovalworker.h"
#include "plugins/pluginpackagecleaner.h"
#include "plugins/pluginpackagestore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

// Spread over 40 subfolders by the modulo in deploy, so each package is d0 to d39 with 100 files
// of 16 bytes in each.
constexpr int kFiles = 4000;

// A package folder in the install root, recorded as a prepared candidate.
glim_plugin::PackagePath deploy(PluginPackageStore& store, const QString& root, const QString& name)
{
    const QString folder = QDir(root).filePath(name);
    for (int i = 0; i < kFiles; ++i) {
        const QString dir = QStringLiteral("%1/d%2").arg(folder).arg(i % 40);
        // The first 40 passes create the subfolders, so each exists before a second file lands in
        // it: file 0 makes d0, and file 40 finds it there.
        if (i < 40)
            QDir().mkpath(dir);
        QFile f(QStringLiteral("%1/f%2.dat").arg(dir).arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write("0123456789abcdef");
    }
    PackageCandidate candidate;
    candidate.sessionId = QUuid::createUuid();
    candidate.path = glim_plugin::PackagePath::withFields(root, folder);
    candidate.stage = CandidateStage::Complete;
    store.addCandidate(candidate);
    return candidate.path;
}

void BM_CancelDeployedPackage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("plugins"));
    QDir().mkpath(root);
    // Declared after the temporary folder, so destroyed before it: QSettings writes pending
    // changes from its destructor, while the folder still exists.
    QSettings settings(dir.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Plugins/install_dir"), root);
    PluginPackageStore store(&settings);
    double inPlaceMs = 0;
    double interfaceMs = 0;
    int n = 0;
    for (auto _ : state) {
        // Both packages are written before the clock starts, and n keeps folder names distinct
        // between iterations (a-0 and b-0, then a-1 and b-1).
        const glim_plugin::PackagePath a = deploy(store, root, QStringLiteral("a-%1").arg(n));
        const glim_plugin::PackagePath b = deploy(store, root, QStringLiteral("b-%1").arg(n));
        QElapsedTimer t;
        t.start();
        store.cancelCandidate(a);
        QStringList errors;
        glim_plugin::PluginPackageCleaner().processPendingDeletions(root, {}, QList<glim_plugin::PackagePath>{}, store,
                                                                    &errors, {a});
        const double first = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        PluginInstallerTask::cancelCandidateIn(store, root, b, nullptr);
        const double second = double(t.nsecsElapsed()) / 1e6;
        // The library takes seconds here, the sums are in milliseconds: 30 ms and 2 ms are
        // reported as 0.032.
        state.SetIterationTime((first + second) / 1000.0);
        inPlaceMs += first;
        interfaceMs += second;
        ++n;
        // The wait comes after the second reading, so the worker's share is not charged to the
        // interface thread, and the next iteration starts with the worker idle. The second folder
        // is checked only after that wait, as its removal may still be running before.
        if (QDir(a.directory).exists() || !QTest::qWaitFor([] { return PackageRemovalWorker::isIdle(); }, 60000) ||
            QDir(b.directory).exists()) {
            state.SkipWithError("a package folder was not removed");
            break;
        }
    }
    if (n > 0) {
        state.counters["in_place_ms"] = inPlaceMs / n;
        state.counters["interface_ms"] = interfaceMs / n;
        // A ratio of totals, not a mean of per-iteration ratios, so slower iterations weigh more.
        state.counters["ratio"] = interfaceMs / inPlaceMs;
    }
}
// Manual time leaves the deploying and the wait out of the result.
BENCHMARK(BM_CancelDeployedPackage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, whose constructor picks the platform plug-in; a value already set
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
