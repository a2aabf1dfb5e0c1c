// The interface thread's share of the resident program's package clean-up (the pending deletions read and handed to
// the removal worker), against the same journalled removals run in place (what the clean-up cost before), interleaved:
// each iteration cleans one install root each way, each root with kPackages pending packages of kFiles files.
// Counters: in_place_ms and interface_ms per clean-up, ratio = interface / in place.
#include "plugins/packageremovalworker.h"
#include "plugins/pluginpackagecleaner.h"
#include "plugins/pluginpackagestore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPackages = 4;
constexpr int kFiles = 1000;

// kPackages package folders under `root`, each with a pending deletion.
void queue(PluginPackageStore& store, const QString& root, const QString& prefix)
{
    for (int p = 0; p < kPackages; ++p) {
        const QString folder = QStringLiteral("%1/%2-p%3").arg(root, prefix).arg(p);
        for (int i = 0; i < kFiles; ++i) {
            const QString dir = QStringLiteral("%1/d%2").arg(folder).arg(i % 20);
            if (i < 20)
                QDir().mkpath(dir);
            QFile f(QStringLiteral("%1/f%2.dat").arg(dir).arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write("0123456789abcdef");
        }
        PendingDeletion record;
        record.taskId = QUuid::createUuid();
        record.original = glim_plugin::PackagePath::withFields(root, folder);
        store.addPendingDeletion(record);
    }
}

// The worker's journal writes are served by this thread's event loop.
bool settled(PluginPackageStore& store)
{
    const QDeadlineTimer deadline(60000);
    while (!PackageRemovalWorker::isIdle() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return PackageRemovalWorker::isIdle() && store.readPendingDeletions().isEmpty();
}

void BM_ResidentCleanUp(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("plugins"));
    QDir().mkpath(root);
    QSettings settings(dir.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Plugins/install_dir"), root);
    PluginPackageStore store(&settings);
    double inPlaceMs = 0;
    double interfaceMs = 0;
    int n = 0;
    const std::optional<QList<glim_plugin::PackagePath>> noneActive = QList<glim_plugin::PackagePath>{};
    for (auto _ : state) {
        const QString a = QStringLiteral("a%1").arg(n);
        const QString b = QStringLiteral("b%1").arg(n);
        queue(store, root, a);
        QElapsedTimer t;
        t.start();
        QStringList errors;
        glim_plugin::PluginPackageCleaner().processPendingDeletions(root, {}, noneActive, store, &errors);
        const double first = double(t.nsecsElapsed()) / 1e6;
        queue(store, root, b);
        t.restart();
        PackageRemovalWorker::removePendingDeletions(store, root, {}, noneActive, {});
        const double second = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime((first + second) / 1000.0);
        inPlaceMs += first;
        interfaceMs += second;
        ++n;
        if (!settled(store) || QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 0) {
            state.SkipWithError("a package folder was not removed");
            break;
        }
    }
    if (n > 0) {
        state.counters["in_place_ms"] = inPlaceMs / n;
        state.counters["interface_ms"] = interfaceMs / n;
        state.counters["ratio"] = interfaceMs / inPlaceMs;
    }
}
BENCHMARK(BM_ResidentCleanUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
