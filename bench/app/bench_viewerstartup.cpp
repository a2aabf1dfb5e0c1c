// GlimViewer from process start to the first painted text of a 35 KB text file, beside a minimal Qt window that
// shows the same file, in the same run and the same harness. Both programs log a line once their first frame with
// text has gone out ("first text painted" in GlimViewer's log, "first frame" in the minimal window's); the harness
// polls the log from the spawn on, then lets the program rest and reads its resident memory before it ends it. Runs
// alternate, and the counters are medians:
//   glimviewer_ms, minimal_ms       spawn to the line
//   ratio                           median of the per-repetition ratios (target: at most 1.25)
//   ratio_q1, ratio_q3              their quartiles: how widely the pairs spread on this machine
//   glimviewer_mib, minimal_mib     resident memory at rest, a second after the line (target: GlimViewer <= 60 MiB)
//   steal_share                     share of the machine's busy processor time that the hypervisor took during the
//                                   run (0 on bare metal); where it is large, both programs slow down and the pairs
//                                   spread, so the figures describe the host as much as the programs
// Two platforms: offscreen, and X11 (xcb) on the display of the environment (run under xvfb-run; without DISPLAY the
// X11 case reports an error and is skipped).
#include "benchenv.h"
#include "benchstats.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

double (&loadAverage)() = glim_bench::oneMinuteLoad;

using glim_bench::quantile;

const char* const kTextFile = "/usr/share/common-licenses/GPL-3"; // 35 KB of plain text

// The machine's busy and stolen processor time so far, in clock ticks, from /proc/stat; zeros when it can't be read.
struct CpuTicks {
    double busy = 0;
    double steal = 0;
};

CpuTicks cpuTicks()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // cpu user nice system idle iowait irq softirq steal ...
    const QList<QByteArray> f = stat.readLine().simplified().split(' ');
    if (f.size() < 9 || f[0] != "cpu")
        return {};
    CpuTicks t;
    for (int i : {1, 2, 3, 6, 7, 8})
        t.busy += f[i].toDouble();
    t.steal = f[8].toDouble();
    return t;
}

// Resident memory of a process in MiB, from /proc; -1 when it can't be read.
double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// The one-minute load average, -1 when it can't be read.

struct Run {
    double ms = -1;  // spawn to the marker
    double mib = -1; // resident at rest
    QString failure; // why there is no time, for the report
};

// Spawn to the moment `marker` appears in the log, in ms, and the resident memory a second later; ms -1 on a
// time-out. The log path is given, or read from the program's first line of output.
Run timeToMarker(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString logPath,
                 const QByteArray& marker)
{
    if (!logPath.isEmpty())
        QFile::remove(logPath);
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Run run;
    bool sawLog = false;
    while (t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
        if (logPath.isEmpty() && p.canReadLine())
            logPath = QString::fromLocal8Bit(p.readLine().trimmed());
        if (!logPath.isEmpty()) {
            QFile log(logPath);
            if (log.open(QIODevice::ReadOnly))
                sawLog = true;
            if (log.isOpen() && log.readAll().contains(marker)) {
                run.ms = double(t.nsecsElapsed()) / 1e6;
                break;
            }
        }
        p.waitForReadyRead(1);
    }
    if (run.ms >= 0) {
        // At rest: the start-up's workers are done and the first frames are out.
        QThread::msleep(1000);
        run.mib = residentMiB(p.processId());
    } else {
        const QString name = QFileInfo(program).fileName();
        if (p.state() == QProcess::NotRunning)
            run.failure = QStringLiteral("%1 ended (%2 %3) before \"%4\"")
                              .arg(name, p.exitStatus() == QProcess::CrashExit ? QStringLiteral("signal")
                                                                               : QStringLiteral("exit code"))
                              .arg(p.exitCode())
                              .arg(QString::fromLatin1(marker));
        else
            run.failure = QStringLiteral("%1 showed no \"%2\" within 30 s (%3)")
                              .arg(name, QString::fromLatin1(marker),
                                   sawLog ? QStringLiteral("its log was there") : QStringLiteral("no log"));
        const QByteArray err = p.readAllStandardError().right(600);
        if (!err.isEmpty())
            run.failure += QStringLiteral("; stderr: ") + QString::fromLocal8Bit(err).simplified();
    }
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return run;
}

void BM_ViewerFirstText(benchmark::State& state, const QString& platform)
{
    if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run under xvfb-run for the X11 case");
        return;
    }
    QTemporaryDir root;
    const QProcessEnvironment env = glim_bench::privateEnvironment(root.path(), platform);
    const QString viewer = QStringLiteral(GLIM_BIN_DIR "/GlimViewer");
    const QString minimal = QStringLiteral(GLIM_BENCH_BIN_DIR "/minimalwindow");
    const QString file = QString::fromLatin1(kTextFile);
    const QString minimalLog = root.filePath("minimal.log");
    const QString viewerLog = glim_bench::programLog(env);
    // The first start of each writes its settings and warms the system's caches; it is not counted.
    timeToMarker(viewer, {file}, env, QString(), "first text painted");
    timeToMarker(minimal, {file, minimalLog}, env, minimalLog, "first frame");

    std::vector<double> viewerRuns, minimalRuns, ratios, viewerMiB, minimalMiB;
    int run = 0;
    const CpuTicks before = cpuTicks();
    for (auto _ : state) {
        Run v, m;
        if (run++ % 2) {
            v = timeToMarker(viewer, {file}, env, viewerLog, "first text painted");
            m = timeToMarker(minimal, {file, minimalLog}, env, minimalLog, "first frame");
        } else {
            m = timeToMarker(minimal, {file, minimalLog}, env, minimalLog, "first frame");
            v = timeToMarker(viewer, {file}, env, viewerLog, "first text painted");
        }
        if (v.ms < 0 || m.ms < 0) {
            // The run's folders stay for a look: its log, settings and any crash report.
            root.setAutoRemove(false);
            const QString why =
                (v.ms < 0 ? v.failure : m.failure) + QStringLiteral(" (folders kept in %1)").arg(root.path());
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        state.SetIterationTime(v.ms / 1000.0);
        viewerRuns.push_back(v.ms);
        minimalRuns.push_back(m.ms);
        ratios.push_back(v.ms / m.ms);
        viewerMiB.push_back(v.mib);
        minimalMiB.push_back(m.mib);
    }
    const CpuTicks after = cpuTicks();
    const double busy = after.busy - before.busy;
    state.counters["steal_share"] = busy > 0 ? (after.steal - before.steal) / busy : 0;
    state.counters["glimviewer_ms"] = median(viewerRuns);
    state.counters["minimal_ms"] = median(minimalRuns);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    state.counters["glimviewer_mib"] = median(viewerMiB);
    state.counters["minimal_mib"] = median(minimalMiB);
}
// Twenty-five pairs: with nine, the median ratio of one binary moved by ±0.05 from run to run here, as much as the
// margin being judged.
BENCHMARK_CAPTURE(BM_ViewerFirstText, offscreen, QStringLiteral("offscreen"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(25);
BENCHMARK_CAPTURE(BM_ViewerFirstText, x11, QStringLiteral("xcb"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(25);

// Spawn to exit of `program`, in ms; -1 when it failed or took longer than a minute.
double wholeRun(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

// GlimViewer on the 24-megapixel JPEG that bench_picture writes into `root`, in a private environment there.
struct JpegCase {
    QProcessEnvironment env;
    QString viewer;
    QString viewerLog;
    QString jpeg;
};

// The case on `platform`; false, with the reason given to `state`, when it can't be set up.
bool setUpJpegCase(benchmark::State& state, const QString& platform, const QTemporaryDir& root, JpegCase* c)
{
    if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run under xvfb-run for the X11 case");
        return false;
    }
    c->env = glim_bench::privateEnvironment(root.path(), platform);
    c->viewer = QStringLiteral(GLIM_BIN_DIR "/GlimViewer");
    c->viewerLog = glim_bench::programLog(c->env);
    c->jpeg = root.filePath("photo24mp.jpg");
    QProcessEnvironment writerEnv = c->env;
    writerEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")); // needs no display
    if (wholeRun(QStringLiteral(GLIM_BENCH_BIN_DIR "/bench_picture"), {QStringLiteral("--write-jpeg"), c->jpeg},
                 writerEnv) < 0 ||
        !QFile::exists(c->jpeg)) {
        state.SkipWithError("the 24 MP JPEG could not be written");
        return false;
    }
    return true;
}

// GlimViewer holding a 24-megapixel JPEG (written by bench_picture) at rest once its full picture has come, on both
// platforms as above. Counters, medians of the runs:
//   glimviewer_mib     resident memory a second after "full image loaded" (target: at most 220 MiB)
//   full_ms            spawn to that line
void BM_ViewerPictureResident(benchmark::State& state, const QString& platform)
{
    QTemporaryDir root;
    JpegCase c;
    if (!setUpJpegCase(state, platform, root, &c))
        return;
    const auto& [env, viewer, viewerLog, jpeg] = c;
    timeToMarker(viewer, {jpeg}, env, QString(), "full image loaded");
    std::vector<double> mib, ms;
    for (auto _ : state) {
        const Run r = timeToMarker(viewer, {jpeg}, env, viewerLog, "full image loaded");
        if (r.ms < 0) {
            root.setAutoRemove(false);
            const QString why = r.failure + QStringLiteral(" (folders kept in %1)").arg(root.path());
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        state.SetIterationTime(r.ms / 1000.0);
        ms.push_back(r.ms);
        mib.push_back(r.mib);
    }
    state.counters["glimviewer_mib"] = median(mib);
    state.counters["full_ms"] = median(ms);
}
BENCHMARK_CAPTURE(BM_ViewerPictureResident, offscreen, QStringLiteral("offscreen"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ViewerPictureResident, x11, QStringLiteral("xcb"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The whole process on the 24-megapixel JPEG: a fresh GlimViewer from its spawn to "full image loaded" against a
// fresh `djpeg` decoding the same file at full size to its exit, in pairs A B then B A after a warm-up pair. djpeg
// runs as fairly: the same environment (the private one above), the same processors (both inherit the run's
// affinity, so `taskset` pins both), its default slow integer DCT and fancy upsampling as the viewer's decoder, and
// its default output, 24-bit PPM, to /dev/null (the viewer fills a 32-bit picture in memory; there is no 32-bit
// output of djpeg's to set against it). Counters, medians of the runs:
//   glimviewer_ms, djpeg_ms   spawn to the line, spawn to exit
//   ratio                     median of the pairs' ratios (target: at most 1.3), with ratio_q1, ratio_q3
//   load_before, load_after   the one-minute load average around the run
// With a pause of 2.5 s before each run (the "after a pause" cases), the memory the run before freed goes back to a
// virtual machine's host meanwhile, as it does while a user looks at a picture, and the next picture's buffer comes
// from memory as fresh as a user's viewer gets.
void BM_ViewerJpegVsDjpeg(benchmark::State& state, const QString& platform, bool pause)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    QTemporaryDir root;
    JpegCase c;
    if (!setUpJpegCase(state, platform, root, &c))
        return;
    const auto& [env, viewer, viewerLog, jpeg] = c;
    const QStringList djpegArgs{QStringLiteral("-outfile"), QStringLiteral("/dev/null"), jpeg};
    const double loadBefore = loadAverage();
    timeToMarker(viewer, {jpeg}, env, QString(), "full image loaded");
    wholeRun(djpeg, djpegArgs, env);
    std::vector<double> ours, theirs, ratios;
    int run = 0;
    for (auto _ : state) {
        Run v;
        double d = -1;
        const auto rest = [pause] {
            if (pause)
                QThread::msleep(2500);
        };
        if (run++ % 2) {
            rest();
            d = wholeRun(djpeg, djpegArgs, env);
            rest();
            v = timeToMarker(viewer, {jpeg}, env, viewerLog, "full image loaded");
        } else {
            rest();
            v = timeToMarker(viewer, {jpeg}, env, viewerLog, "full image loaded");
            rest();
            d = wholeRun(djpeg, djpegArgs, env);
        }
        if (v.ms < 0 || d < 0) {
            root.setAutoRemove(false);
            const QString why = (v.ms < 0 ? v.failure : QStringLiteral("djpeg failed")) +
                                QStringLiteral(" (folders kept in %1)").arg(root.path());
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        state.SetIterationTime(v.ms / 1000.0);
        ours.push_back(v.ms);
        theirs.push_back(d);
        ratios.push_back(v.ms / d);
    }
    state.counters["glimviewer_ms"] = median(ours);
    state.counters["djpeg_ms"] = median(theirs);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_q1"] = quantile(ratios, 0.25);
    state.counters["ratio_q3"] = quantile(ratios, 0.75);
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
}
BENCHMARK_CAPTURE(BM_ViewerJpegVsDjpeg, offscreen, QStringLiteral("offscreen"), false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK_CAPTURE(BM_ViewerJpegVsDjpeg, x11, QStringLiteral("xcb"), false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK_CAPTURE(BM_ViewerJpegVsDjpeg, offscreen_after_a_pause, QStringLiteral("offscreen"), true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
