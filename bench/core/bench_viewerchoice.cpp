// Viewer choice for a path with about 1,500 suffixes registered (target: under 0.1 ms per path): the built-in types
// plus plug-in types with synthetic suffix lists, the whole selection order with its settings reads, and the
// registry lookup alone.
#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "settings/settingshelper.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One folder serves both the sample files and the private home that main sets up. It is made at
// the first call, which main does before the QApplication exists, and it is removed when the
// program's statics are destroyed.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString makeFile(const QString& name)
{
    const QString path = scratch().filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
    return path;
}

// Returns the suffix count summed over the types, so a suffix that several types share counts once
// for each of them. Each added type brings 62. With 100 built-in suffixes, say, 23 types are added
// and 100 + 23 * 62 = 1526 is returned.
int setUpRegistry(ViewerManager& manager)
{
    manager.loadBuiltInOnly(nullptr);
    int total = 0;
    for (const ViewerDescriptor& d : ViewerManager::getAllDescriptors())
        total += int(d.value(QStringLiteral("extensions")).toStringList().size());
    // Plug-in types with 60 suffixes each, some shared with the built-ins, until about 1,500 suffixes stand.
    for (int t = 0; total < 1500; ++t) {
        QStringList exts;
        for (int i = 0; i < 60; ++i)
            exts << QStringLiteral("p%1x%2").arg(t).arg(i);
        exts << QStringLiteral("jpg") << QStringLiteral("txt");
        ViewerDescriptor d{{QStringLiteral("name"), QStringLiteral("plugin.%1").arg(t)},
                           {QStringLiteral("extensions"), exts},
                           {QStringLiteral("__priority"), t % 2 ? 10000 : 8000},
                           {QStringLiteral("__internal"), false}};
        // The factory is empty, as the benchmarks only choose among types and look them up.
        manager.registerViewer(d, ViewerFactory{});
        total += int(exts.size());
    }
    return total;
}

void BM_ChooseViewerType(benchmark::State& state, const QString& name)
{
    const QFileInfo file(makeFile(name));
    QString type;
    for (auto _ : state) {
        QFileInfo fresh(file.filePath()); // no cached stat between paths
        type = ViewerSelector::chooseViewerType(fresh);
        benchmark::DoNotOptimize(type);
    }
    // The label shows the type that the last pass chose, so a change in the selection order is
    // visible beside the times.
    state.SetLabel(type.toStdString());
}

void BM_ViewersForFile(benchmark::State& state)
{
    // One QFileInfo serves every pass, unlike in BM_ChooseViewerType, so renewed file information
    // stays out of the lookup's time.
    const QFileInfo file(makeFile(QStringLiteral("photo.jpg")));
    for (auto _ : state)
        benchmark::DoNotOptimize(ViewerManager::getViewersForFile(file));
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is picked in QApplication's constructor, so this has to be set before it. The
    // folders below must likewise be redirected before SettingsHelper::init, or the user's own
    // settings could sway the choice.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray root = scratch().path().toLocal8Bit();
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "GLIM_EMU_ROOT"})
        qputenv(var, root);
    QApplication app(argc, argv);
    QtMessageHandler quiet = [](QtMsgType, const QMessageLogContext&, const QString&) {};
    qInstallMessageHandler(quiet);
    SettingsHelper::init(false, 0);
    ViewerManager manager;
    const int suffixes = setUpRegistry(manager);

    benchmark::RegisterBenchmark("ChooseViewerType/photo.jpg", BM_ChooseViewerType, QStringLiteral("photo.jpg"));
    benchmark::RegisterBenchmark("ChooseViewerType/drawing.svg (multi-viewer)", BM_ChooseViewerType,
                                 QStringLiteral("drawing.svg"));
    // The suffix p7x30 is number 30 of synthetic type 7, which has the higher of the two
    // priorities. It exists only if setUpRegistry adds at least eight types.
    benchmark::RegisterBenchmark("ChooseViewerType/notes.p7x30 (plug-in)", BM_ChooseViewerType,
                                 QStringLiteral("notes.p7x30"));
    benchmark::RegisterBenchmark("ViewersForFile/photo.jpg", BM_ViewersForFile);
    benchmark::AddCustomContext("registered suffixes", std::to_string(suffixes));
    benchmark::AddCustomContext("registered types", std::to_string(ViewerManager::getAllDescriptors().size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
