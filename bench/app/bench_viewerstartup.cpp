// GlimViewer from process start to the first painted text of a 35 KB text file, beside a minimal Qt window that
// shows the same file, in the same run and the same harness. Both programs log a line once their first frame with
// text has gone out ("first text painted" in GlimViewer's log, "first frame" in the minimal window's); the harness
// polls the log from the spawn on and ends the program when the line is there. Runs alternate, and the counters are
// medians:
//   glimviewer_ms, minimal_ms   spawn to the line
//   ratio                       median of the per-repetition ratios (target: at most 1.5)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

const char* const kTextFile = "/usr/share/common-licenses/GPL-3"; // 35 KB of plain text

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QProcessEnvironment isolatedEnv(const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* dir : {"tmp", "data", "config", "cache", "home", "emu"})
        QDir(root).mkpath(QString::fromLatin1(dir));
    QDir(root).mkpath("run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("HOME", root + "/home");
    env.insert("TMPDIR", root + "/tmp");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_CACHE_HOME", root + "/cache");
    env.insert("GLIM_RUNTIME_DIR", root + "/run");
    env.insert("GLIM_EMU_ROOT", root + "/emu");
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Spawn to the moment `marker` appears in the log, in ms; -1 on a time-out. The log path is given, or read from the
// program's first line of output.
double timeToMarker(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString logPath,
                    const QByteArray& marker)
{
    if (!logPath.isEmpty())
        QFile::remove(logPath);
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    double found = -1;
    while (t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
        if (logPath.isEmpty() && p.canReadLine())
            logPath = QString::fromLocal8Bit(p.readLine().trimmed());
        if (!logPath.isEmpty()) {
            QFile log(logPath);
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains(marker)) {
                found = double(t.nsecsElapsed()) / 1e6;
                break;
            }
        }
        p.waitForReadyRead(1);
    }
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return found;
}

void BM_ViewerFirstText(benchmark::State& state)
{
    QTemporaryDir root;
    const QProcessEnvironment env = isolatedEnv(root.path());
    const QString viewer = QStringLiteral(GLIM_BIN_DIR "/GlimViewer");
    const QString minimal = QStringLiteral(GLIM_BENCH_BIN_DIR "/minimalwindow");
    const QString file = QString::fromLatin1(kTextFile);
    const QString minimalLog = root.filePath("minimal.log");
    const QString viewerLog = root.filePath("tmp/Glim-0/glim.log");
    // The first start of each writes its settings and warms the system's caches; it is not counted.
    timeToMarker(viewer, {file}, env, QString(), "first text painted");
    timeToMarker(minimal, {file, minimalLog}, env, minimalLog, "first frame");

    std::vector<double> viewerRuns, minimalRuns, ratios;
    int run = 0;
    for (auto _ : state) {
        double v = 0, m = 0;
        if (run++ % 2) {
            v = timeToMarker(viewer, {file}, env, viewerLog, "first text painted");
            m = timeToMarker(minimal, {file, minimalLog}, env, minimalLog, "first frame");
        } else {
            m = timeToMarker(minimal, {file, minimalLog}, env, minimalLog, "first frame");
            v = timeToMarker(viewer, {file}, env, viewerLog, "first text painted");
        }
        if (v < 0 || m < 0) {
            state.SkipWithError("no first frame within 30 s");
            return;
        }
        state.SetIterationTime(v / 1000.0);
        viewerRuns.push_back(v);
        minimalRuns.push_back(m);
        ratios.push_back(v / m);
    }
    state.counters["glimviewer_ms"] = median(viewerRuns);
    state.counters["minimal_ms"] = median(minimalRuns);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_ViewerFirstText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
