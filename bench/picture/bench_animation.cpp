// The longest stall of the user-interface thread and the peak memory while the animated picture view loads and
// plays hostile animations: tiny files with huge canvases, a GIF of seven 8192 x 8192 frames, an APNG whose header
// claims one frame while it holds 30, an animated WebP of 200,000 frames, and an ordinary 800 x 600 GIF for
// comparison, and an empty view for the machine's own noise. Every piece of work on the user-interface thread (the load
// call, each batch of events, each repaint) is timed on its own; max_stall_ms is the longest (target: 50 ms),
// max_stall_cpu_ms the longest in the thread's own CPU time (on a loaded machine a piece's wall time includes time the
// thread waited to be scheduled). peak_rss_mb is the process's peak resident size while the case ran (reset before it);
// frames counts the frames the view showed within the run's time.
//
// Run one case per process for a clean peak: --benchmark_filter='BM_AnimationStall/2/' (names end in /iterations:1).
// GLIM_BENCH_TRACE=1 prints every piece over 50 ms, or over 10 ms of CPU, with what it was.

#include "tests/picture/animfixtures.h"
#include "viewers/picture/gif/imageview4animated.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

struct Case {
    const char* name;
    int container;
    QByteArray (*make)();
};

const Case kCases[] = {
    {"gif_screen_11000x12000", 1, [] { return animfix::hugeScreenGif(11000, 12000, 3); }},
    {"gif_seven_8192_frames", 1, [] { return picfix::makeSimpleGif(8192, 8192, 7, 2, 0); }},
    {"apng_actl_1_holds_30", 2, [] { return animfix::lyingApng(8000, 8000, 30, 1); }},
    {"webp_canvas_11000", 3, [] { return animfix::tinyFramesWebp(11000, 11000, 3); }},
    {"webp_200000_frames", 3, [] { return animfix::tinyFramesWebp(64, 64, 200000); }},
    {"gif_800x600_ordinary", 1, [] { return picfix::makeSimpleGif(800, 600, 12, 4, 0); }},
    // No animation at all: what the machine's own scheduling costs the same loop.
    {"idle_view", 0, [] { return QByteArray("none"); }},
};

qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct StallMeter {
    double maxMs = 0;
    double maxCpuMs = 0;
    const int* frames = nullptr;
    template <typename F> void time(F&& f, const char* what)
    {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        f();
        const double ms = t.nsecsElapsed() / 1e6;
        const double cpuMs = threadCpuMs() - cpu0;
        maxMs = std::max(maxMs, ms);
        maxCpuMs = std::max(maxCpuMs, cpuMs);
        if ((ms > 50 || cpuMs > 10) && qEnvironmentVariableIsSet("GLIM_BENCH_TRACE"))
            qWarning("stall %.1f ms (%.1f ms CPU) in %s after %d frames", ms, cpuMs, what, frames ? *frames : -1);
    }
};

void BM_AnimationStall(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    const double runMs = qEnvironmentVariable("GLIM_BENCH_ANIM_MS", "4000").toDouble();
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray data = c.make();
        const qint64 fileBytes = data.size();
        resetPeak();
        const qint64 baseKb = statusKb("VmRSS:");
        state.ResumeTiming();

        StallMeter meter;
        int frames = 0;
        meter.frames = &frames;
        {
            // GLIM_BENCH_PLAIN_VIEWPORT=1: the ordinary viewport instead of OpenGL (the "Image/accelerate" setting
            // off), to tell the view's own work from the OpenGL driver's.
            ImageView::ContextData context;
            context.accelerate = !qEnvironmentVariableIsSet("GLIM_BENCH_PLAIN_VIEWPORT");
            auto* view = new ImageView4Animated(context);
            view->resize(1200, 800);
            view->show();
            QObject::connect(view, &ImageView4Animated::sigCurFrameIndex, [&frames] { ++frames; });
            // The window's first paint (fonts, backing store) is not the animation's: it happens before timing.
            QCoreApplication::processEvents();
            view->viewport()->repaint();
            QElapsedTimer run;
            run.start();
            meter.time(
                [&] {
                    view->loadSource(QVariantMap{{"data", data}, {"path", QString()}, {"container", c.container}});
                },
                "load");
            data.clear();
            while (run.elapsed() < runMs) {
                meter.time([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }, "events");
                meter.time([&] { view->viewport()->repaint(); }, "repaint");
                QThread::msleep(2);
            }
            meter.time([&] { delete view; }, "close");
        }
        QThreadPool::globalInstance()->waitForDone();
        state.counters["max_stall_ms"] = meter.maxMs;
        state.counters["max_stall_cpu_ms"] = meter.maxCpuMs;
        state.counters["within_50ms"] = meter.maxMs <= 50.0 ? 1 : 0;
        state.counters["frames"] = frames;
        state.counters["file_kb"] = double(fileBytes) / 1024.0;
        state.counters["peak_rss_mb"] = double(statusKb("VmHWM:")) / 1024.0;
        state.counters["peak_over_start_mb"] = double(statusKb("VmHWM:") - baseKb) / 1024.0;
    }
}

} // namespace

BENCHMARK(BM_AnimationStall)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
