// Media benchmarks: one spectrum analysis (512 new samples: FFT + 64 bands) with its allocation count, the kit's media
// information read against the ffprobe program on the same file, through libmpv the time to the first "playing" and
// of a key-frame seek, and a 1 GB subtitle file refused off the caller's thread. Media files are made with the ffmpeg
// program at start.
#include "viewers/media/kit/ffmediainfo.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/visualizerstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {
std::atomic<long> g_allocations{0};
}

// Replaces the global operator new for the whole program, so the count takes in other threads too,
// and new[], which forwards here by default. Direct malloc calls and over-aligned new are not
// counted.
void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for 0 bytes must still give a non-null pointer, which malloc(0) does not promise.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

QTemporaryDir* g_dir = nullptr;
QString g_video;

// False when ffmpeg cannot be started, takes over 120 s or reports an error.
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// Made on the first call and kept for later ones; an empty path tells the caller that there is no
// video. g_dir is set here as well, so code that uses it must call this first.
const QString& videoFile()
{
    if (g_video.isEmpty()) {
        g_dir = new QTemporaryDir;
        const QString path = QDir(g_dir->path()).filePath(QStringLiteral("bench.mkv"));
        // 25 frames a second with -g 25 puts key frames at most one second apart, so a key-frame
        // seek finds one near its target.
        if (ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=30", "-f", "lavfi", "-i",
                    "sine=frequency=1000:duration=30", "-c:v", "mpeg4", "-g", "25", "-q:v", "6", "-c:a", "aac", path}))
            g_video = path;
    }
    return g_video;
}

void BM_SpectrumAnalysis512(benchmark::State& state)
{
    glim_media::VisualizerState vs;
    std::vector<float> block(512);
    // A 1 kHz tone at 48,000 samples a second; 512 samples last about 10.7 ms.
    for (int i = 0; i < 512; ++i)
        block[size_t(i)] = float(std::sin(2 * M_PI * 1000 * i / 48000.0));
    // Warm up: layout and 512 retained samples, so every push below runs exactly one analysis frame.
    vs.push(block.data(), 1, 512, 48000);
    vs.push(block.data(), 1, 512, 48000);
    // Read after the warm-up, so first-time allocations stay out of the average.
    const long before = g_allocations.load();
    for (auto _ : state) {
        vs.push(block.data(), 1, 512, 48000);
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_analysis"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_SpectrumAnalysis512)->Unit(benchmark::kMicrosecond);

void BM_MediaInfoRead(benchmark::State& state)
{
    const QString path = videoFile();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the media");
        return;
    }
    for (auto _ : state) {
        glim_media::KitMediaInfo info;
        if (!glim_media::readMediaInfo(path.toStdString(), &info, nullptr))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(info.duration);
    }
}
BENCHMARK(BM_MediaInfoRead)->Unit(benchmark::kMillisecond);

void BM_MediaInfoFfprobe(benchmark::State& state)
{
    const QString path = videoFile();
    if (path.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
        state.SkipWithError("ffprobe not available");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        // The time includes starting ffprobe and collecting its text, the cost of using the tool
        // instead of the library.
        p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", "-show_chapters", path});
        p.waitForFinished(60000);
        benchmark::DoNotOptimize(p.readAllStandardOutput());
    }
}
BENCHMARK(BM_MediaInfoFfprobe)->Unit(benchmark::kMillisecond);

// Waits for a kit callback on the kit's own thread, drawing the frames the kit announces meanwhile, as the video
// surface does (libmpv holds playback until its frames are drawn).
struct Signal {
    std::mutex lock;
    std::condition_variable cv;
    // Stays true once set, so a Signal serves for one event; each seek below takes a new one.
    bool fired = false;
    bool frame = false;
    void fire()
    {
        std::lock_guard<std::mutex> g(lock);
        fired = true;
        cv.notify_all();
    }
    void frameReady()
    {
        std::lock_guard<std::mutex> g(lock);
        frame = true;
        cv.notify_all();
    }
    bool wait(int ms, glim_media::KitPlayer* player, void* vo)
    {
        // One deadline for the whole wait: drawing frames does not extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> g(lock);
        while (!fired) {
            if (!cv.wait_until(g, deadline, [this] { return fired || frame; }))
                return false;
            if (frame) {
                // Cleared before drawing, so a frame announced during renderVideo sets it again
                // and is drawn in the next round, unless the wait is over by then.
                frame = false;
                // The callbacks take this lock too; holding it while drawing would block them, and
                // could deadlock if renderVideo waited for one.
                g.unlock();
                player->renderVideo(vo);
                g.lock();
            }
        }
        return true;
    }
};

int g_surface = 0; // stands for the video surface

void BM_FirstPlaying(benchmark::State& state)
{
    const QString path = videoFile();
    if (path.isEmpty()) {
        state.SkipWithError("no media");
        return;
    }
    for (auto _ : state) {
        // Creating and destroying the player stay off the clock. The timed part runs from setState
        // to the Playing callback, including the frames drawn meanwhile.
        state.PauseTiming();
        auto player = glim_media::MediaKit::instance().createPlayer();
        Signal playing;
        player->onStateChanged([&](int s) {
            if (s == glim_media::kit::Playing)
                playing.fire();
        });
        player->setRenderCallback([&](void*) { playing.frameReady(); });
        player->setVideoSurfaceSize(640, 360, &g_surface);
        player->setVolume(0);
        player->setMedia(path.toStdString());
        state.ResumeTiming();
        player->setState(glim_media::kit::Playing);
        if (!playing.wait(10000, player.get(), &g_surface))
            state.SkipWithError("never played");
        state.PauseTiming();
        // The callbacks refer to `playing`, which as the later local would be destroyed before
        // `player`; so they are cleared and the player is released while it still exists.
        player->onStateChanged(nullptr);
        player->setRenderCallback(nullptr);
        player.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPlaying)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KeyFrameSeek(benchmark::State& state)
{
    const QString path = videoFile();
    if (path.isEmpty()) {
        state.SkipWithError("no media");
        return;
    }
    auto player = glim_media::MediaKit::instance().createPlayer();
    Signal playing;
    // The render callback is set once, but each seek waits on its own Signal. This pointer sends
    // new frames to the one being waited on, and currentLock guards it.
    Signal* current = &playing;
    std::mutex currentLock;
    player->onStateChanged([&](int s) {
        if (s == glim_media::kit::Playing)
            playing.fire();
    });
    player->setRenderCallback([&](void*) {
        std::lock_guard<std::mutex> g(currentLock);
        current->frameReady();
    });
    player->setVideoSurfaceSize(640, 360, &g_surface);
    player->setVolume(0);
    player->setMedia(path.toStdString());
    player->setState(glim_media::kit::Playing);
    // Playback must be running before the loop, or the first seek would be charged with the
    // start-up.
    if (!playing.wait(10000, player.get(), &g_surface)) {
        state.SkipWithError("never played");
        return;
    }
    qint64 target = 1000;
    for (auto _ : state) {
        Signal done;
        {
            std::lock_guard<std::mutex> g(currentLock);
            current = &done;
        }
        // Runs 8000, 15000, 22000, 1000 and round again, as 22000 + 7000 = 29000 wraps to 1000. No
        // position follows itself, and all lie inside the 30 s video.
        target = (target + 7000) % 28000;
        if (!player->seek(target, glim_media::kit::SeekTime, [&](qint64) { done.fire(); }))
            state.SkipWithError("seek refused");
        else if (!done.wait(10000, player.get(), &g_surface))
            state.SkipWithError("seek never finished");
        // The render callback holds currentLock while it uses the Signal, so after this switch no
        // frame can reach `done`, which dies at the end of the round.
        std::lock_guard<std::mutex> g(currentLock);
        current = &playing;
    }
    player->onStateChanged(nullptr);
    player->setRenderCallback(nullptr);
}
BENCHMARK(BM_KeyFrameSeek)->Unit(benchmark::kMillisecond)->Iterations(10);

// A 1 GB subtitle file (sparse) picked in the menu: the caller's thread only hands it to the kit, which refuses it
// unread. Counters: the longest time the caller's thread spent in the call, and the process's peak resident size.
void BM_HugeSubtitleRefused(benchmark::State& state)
{
    const QString path = videoFile();
    // g_dir is set by the videoFile() call above, so the order of these two lines matters.
    const QString srt = g_dir ? g_dir->filePath(QStringLiteral("huge.srt")) : QString();
    QFile big(srt);
    if (path.isEmpty() || !big.open(QIODevice::WriteOnly) || !big.resize(qint64(1) << 30)) {
        state.SkipWithError("no media");
        return;
    }
    big.close();
    auto player = glim_media::MediaKit::instance().createPlayer();
    std::mutex lock;
    std::condition_variable cv;
    int results = 0;
    int lastResult = -1;
    player->onExternalSubtitle([&](const std::string&, int, int result) {
        std::lock_guard<std::mutex> g(lock);
        ++results;
        lastResult = result;
        cv.notify_all();
    });
    player->setMedia(path.toStdString());
    double callerMaxMs = 0;
    int expected = 0;
    for (auto _ : state) {
        // Times the hand-over alone; the benchmark's own time also covers the wait for the answer.
        const auto start = std::chrono::steady_clock::now();
        player->setMediaForType(srt.toStdString(), glim_media::kit::TypeSubtitle);
        callerMaxMs = std::max(
            callerMaxMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++expected;
        std::unique_lock<std::mutex> g(lock);
        // One more answer is expected per round: the third waits for results == 3. lastResult is
        // read after that, with the lock still held.
        if (!cv.wait_for(g, std::chrono::seconds(30), [&] { return results == expected; }) ||
            lastResult != glim_media::kit::SubtitleTooLarge)
            state.SkipWithError("not refused");
    }
    // The callback uses the locals above, so it is cleared and the player released before they go
    // out of scope.
    player->onExternalSubtitle(nullptr);
    player.reset();
    QFile::remove(srt);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["caller_max_ms"] = callerMaxMs;
    // Linux gives ru_maxrss in KiB, so 204,800 becomes 200 MiB. It is the peak since the process
    // started, earlier benchmarks included; run this one alone to judge it.
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_HugeSubtitleRefused)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the media folder; g_dir is still null when no benchmark asked for the video, and
    // deleting null does nothing.
    delete g_dir;
    return 0;
}
