// A folder or an archive as the user meets it: a fresh GlimViewer process from its spawn until the frame with the
// listing's rows has gone out ("first listing painted" in its log), in turn with the reference tool run as a child
// (a one-level "find -printf" of size and time for folders, "7zz l -slt" for archives) and with GlimViewer showing a
// 35 KB text file until "first text painted" (the time the listing should stay within). Every run is a first run of
// its process; the inputs are in the page cache. Counters are medians of the pairs:
//   viewer_ms, tool_ms, text_ms   spawn to the marker (the tool: to its exit)
//   ratio_tool                    viewer / tool, pair by pair (targets: 1.0 at 100,000 entries)
//   over_text_ms                  viewer minus text, pair by pair (target: at most 0 for 1,000 entries)
//   load                          the one-minute load average at the end: the machine is shared
// Two platforms: offscreen, and X11 (xcb) on the display of the environment (run under xvfb-run; without DISPLAY the
// X11 cases report an error and are skipped). GLIM_BENCH_DIR names the inputs' folder (made on first use).
// GLIM_BENCH_VIEWER runs another GlimViewer and GLIM_BENCH_MARKER waits for another line of its log instead (to
// compare with a build that logs no painted listing: "first frame" there marks the listing's frame while the
// listing comes before the loading page's delay). GLIM_BENCH_VERSUS names one more GlimViewer (say, a copy of the
// build before a change, with its modules beside it), run in every repetition beside the others on the same input:
//   versus_ms, ratio_versus       its spawn to the marker, and viewer / versus pair by pair
#include "benchenv.h"
#include "benchlisting.h"
#include "benchstats.h"
#include "platform/core/processes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

double (&loadAverage)() = glim_bench::oneMinuteLoad;

const char* const kTextFile = "/usr/share/common-licenses/GPL-3";

// Spawn to `marker` in the log, in ms; -1 when it did not come within 30 s.
double viewerToMarker(const QProcessEnvironment& env, const QString& log, const QString& path, const QByteArray& marker,
                      const QString& program = {})
{
    QFile::remove(log);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program.isEmpty() ? qEnvironmentVariable("GLIM_BENCH_VIEWER", QStringLiteral(GLIM_BIN_DIR "/GlimViewer"))
                              : program,
            {path});
    double ms = -1;
    QFile file(log);
    while (t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
        if (file.isOpen() || file.open(QIODevice::ReadOnly)) {
            if (file.readAll().contains(marker)) {
                ms = double(t.nsecsElapsed()) / 1e6;
                break;
            }
            file.seek(std::max<qint64>(0, file.pos() - marker.size()));
        }
        p.waitForFinished(1);
    }
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return ms;
}

// In the environment Glim gives its own 7-Zip.
double toolRun(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(glim_bench::referenceEnvironment(glim::platform::timeZoneForChild()));
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}


void BM_FirstListing(benchmark::State& state, const QString& platform, int count, bool archive)
{
    if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run under xvfb-run for the X11 case");
        return;
    }
    const QString path = glim_bench::makeListingInput(count, archive);
    if (path.isEmpty()) {
        state.SkipWithError("could not make the inputs");
        return;
    }
    QTemporaryDir root;
    const QProcessEnvironment env = glim_bench::privateEnvironment(root.path(), platform);
    const QString log = glim_bench::programLog(env);
    const QString tool = archive ? QStringLiteral("7zz") : QStringLiteral("find");
    const QStringList toolArgs = archive ? QStringList{QStringLiteral("l"), QStringLiteral("-slt"), path}
                                         : QStringList{path,
                                                       QStringLiteral("-mindepth"),
                                                       QStringLiteral("1"),
                                                       QStringLiteral("-maxdepth"),
                                                       QStringLiteral("1"),
                                                       QStringLiteral("-printf"),
                                                       QStringLiteral("%s %T@ %f\\n")};
    const QByteArray marker = qEnvironmentVariableIsSet("GLIM_BENCH_MARKER") ? qgetenv("GLIM_BENCH_MARKER")
                                                                             : QByteArray("first listing painted");
    // The first start writes the settings and warms the caches; not counted.
    viewerToMarker(env, log, path, marker);
    viewerToMarker(env, log, QString::fromLatin1(kTextFile), "first text painted");
    toolRun(tool, toolArgs);

    const QString versus = qEnvironmentVariable("GLIM_BENCH_VERSUS");
    if (!versus.isEmpty())
        viewerToMarker(env, log, path, marker, versus);

    std::vector<double> viewer, tools, texts, ratios, overText, versusTimes, versusRatios;
    int run = 0;
    for (auto _ : state) {
        double v = -1, t = -1, x = -1, w = versus.isEmpty() ? 0 : -1;
        // Every viewer's start comes right after a run of the tool: one coming right after another viewer's exit
        // starts while the display server still tears that one's window down (an A/A run under X11 showed the
        // viewer always placed so 4 % slower). The tool's time is the run right before the measured viewer's. The
        // order turns each repetition, so a drift of the machine's speed falls on both sides.
        bool toolFailed = false;
        const auto settle = [&] { toolFailed = toolFailed || toolRun(tool, toolArgs) < 0; };
        if (run++ % 2) {
            t = toolRun(tool, toolArgs);
            v = viewerToMarker(env, log, path, marker);
            settle();
            x = viewerToMarker(env, log, QString::fromLatin1(kTextFile), "first text painted");
            if (!versus.isEmpty()) {
                settle();
                w = viewerToMarker(env, log, path, marker, versus);
            }
        } else {
            if (!versus.isEmpty()) {
                settle();
                w = viewerToMarker(env, log, path, marker, versus);
            }
            settle();
            x = viewerToMarker(env, log, QString::fromLatin1(kTextFile), "first text painted");
            t = toolRun(tool, toolArgs);
            v = viewerToMarker(env, log, path, marker);
        }
        if (toolFailed)
            t = -1;
        if (v < 0 || t < 0 || x < 0 || w < 0) {
            root.setAutoRemove(false);
            state.SkipWithError(QStringLiteral("a run failed (viewer %1, tool %2, text %3, versus %4; folders kept "
                                               "in %5)")
                                    .arg(v)
                                    .arg(t)
                                    .arg(x)
                                    .arg(w)
                                    .arg(root.path())
                                    .toStdString()
                                    .c_str());
            return;
        }
        viewer.push_back(v);
        tools.push_back(t);
        texts.push_back(x);
        ratios.push_back(v / t);
        overText.push_back(v - x);
        if (!versus.isEmpty()) {
            versusTimes.push_back(w);
            versusRatios.push_back(v / w);
        }
        state.SetIterationTime(v / 1000.0);
    }
    state.counters["viewer_ms"] = median(viewer);
    state.counters["tool_ms"] = median(tools);
    state.counters["text_ms"] = median(texts);
    state.counters["ratio_tool"] = median(ratios);
    state.counters["over_text_ms"] = median(overText);
    if (!versus.isEmpty()) {
        state.counters["versus_ms"] = median(versusTimes);
        state.counters["ratio_versus"] = median(versusRatios);
    }
    state.counters["load"] = loadAverage();
}

void registerAll()
{
    for (const char* platform : {"offscreen", "xcb"}) {
        for (const auto& [count, archive] :
             {std::pair{1000, false}, std::pair{1000, true}, std::pair{10000, false}, std::pair{100000, false},
              std::pair{100000, true}}) {
            const std::string name = std::string("BM_FirstListing/") + platform + (archive ? "/archive/" : "/folder/") +
                                     std::to_string(count);
            benchmark::RegisterBenchmark(
                name.c_str(),
                [=](benchmark::State& s) { BM_FirstListing(s, QString::fromLatin1(platform), count, archive); })
                ->UseManualTime()
                ->Iterations(count >= 100000 ? 5 : 9)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
