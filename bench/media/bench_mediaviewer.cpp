// The media viewer as the window uses it: from the load of an audio file (viewer, player and control bar built, the
// file handed to libmpv) to the viewer's "loaded" report on its first "playing". Offscreen, so no video is drawn;
// the audio file is made with the ffmpeg program at start.
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "viewers/media/mediaviewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times five viewer loads of one generated tone, each with a fresh context, window and event loop.
// The benchmark body starts a load and then blocks in the loop until the viewer's state signal or
// a timeout ends it. The tone's path is shared by all iterations, and main removes its folder
// after the last run.
QTemporaryDir* g_dir = nullptr;
QString g_audio;

// Makes the file on the first successful call and then returns the stored path. An empty result
// means ffmpeg did not start, failed or took over two minutes.
const QString& audioFile()
{
    if (g_audio.isEmpty()) {
        g_dir = new QTemporaryDir;
        const QString path = QDir(g_dir->path()).filePath(QStringLiteral("bench.mp3"));
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=1000:duration=30", path});
        if (p.waitForFinished(120000) && p.exitCode() == 0)
            g_audio = path;
    }
    return g_audio;
}

void BM_ViewerFirstPlaying(benchmark::State& state)
{
    // Fetched before the loop so that ffmpeg's run is not timed.
    const QString path = audioFile();
    if (path.isEmpty()) {
        state.SkipWithError("no media");
        return;
    }
    for (auto _ : state) {
        ViewerContext ctx(path, QStringLiteral("mp3"), QStringLiteral("Media"), 0, 1.0,
                          {{QStringLiteral("is_main_wnd"), false}});
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        auto* controlBar = new QHBoxLayout();
        auto* viewer = new MediaViewer(&window);
        outer->addWidget(viewer, 1);
        outer->addLayout(controlBar);
        QEventLoop loop;
        bool loaded = false;
        QObject::connect(viewer, &ViewerBase::sigCommand, &loop, [&](int type, const QVariant& data) {
            // State 0 keeps waiting; 1 ends the wait as loaded; any other value, say 2, ends it
            // with loaded still false, so the run is reported as an error.
            if (type == VCT_StateChange && data.toInt() != 0) {
                loaded = data.toInt() == 1;
                loop.quit();
            }
        });
        // Ends the wait after 10 s if no state arrives.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        attachViewerContext(viewer, controlBar, &ctx);
        loop.exec();
        if (!loaded)
            state.SkipWithError("never played");
        state.PauseTiming();
        delete viewer;
        // No event loop runs here, so objects queued with deleteLater are destroyed by hand,
        // outside the timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
// Wall time, because waiting in the event loop uses little CPU time.
BENCHMARK(BM_ViewerFirstPlaying)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    SettingsHelper* settings = SettingsHelper::init(false, 0);
    settings->loadStoresFrom(settingsDir.filePath(QStringLiteral("user.ini")),
                             {MainStoreChoice::Kind::Ini, settingsDir.filePath(QStringLiteral("config.ini"))});
    settings->setIni(QStringLiteral("Media/mute"), true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_dir;
    return 0;
}
