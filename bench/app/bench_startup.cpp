// Glim from main to its event loop. Each run starts the real program with "-v", which it answers from the
// coordinator's deferred start, that is, once the event loop runs; the run then ends at once.
//   wall_ms          spawn to exit of the whole process (upper bound of main -> loop)
//   main_to_loop_ms  the sum of the program's own timing lines ("ins", "app init", "app setup", coordinator), read
//                    from its log: from the start of main's timer to the moment before the loop starts
//   webengine        1 when a Qt WebEngine library was mapped by a running instance (must be 0)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

QProcessEnvironment glimEnv(const QTemporaryDir& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir(root.path()).mkpath("tmp");
    QDir(root.path()).mkpath("data");
    QDir(root.path()).mkpath("run");
    QFile::setPermissions(root.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("TMPDIR", root.path() + "/tmp");
    env.insert("XDG_DATA_HOME", root.path() + "/data");
    env.insert("GLIM_RUNTIME_DIR", root.path() + "/run");
    env.insert("GLIM_EMU_ROOT", root.path() + "/emu");
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

double timingLinesMs(const QString& logPath)
{
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression re(R"(\]  \[(?:app|main)\] (?:ins|app init|app setup) (\d+) ms)");
    double sum = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        sum += it.next().captured(1).toDouble();
    return sum;
}

void BM_GlimMainToEventLoop(benchmark::State& state)
{
    const QString glim = QStringLiteral(GLIM_BIN_DIR "/Glim");
    double wallTotal = 0, loopTotal = 0;
    for (auto _ : state) {
        QTemporaryDir root;
        QProcess p;
        p.setProcessEnvironment(glimEnv(root));
        QElapsedTimer t;
        t.start();
        p.start(glim, {"-v"});
        p.waitForFinished(30000);
        const double wall = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(wall / 1000.0);
        const QString logPath = QString::fromLocal8Bit(p.readAllStandardOutput()).section('\n', 0, 0);
        wallTotal += wall;
        loopTotal += timingLinesMs(logPath);
        if (p.exitCode() != 0)
            state.SkipWithError("Glim -v failed");
    }
    state.counters["wall_ms"] = wallTotal / double(state.iterations());
    state.counters["main_to_loop_ms"] = loopTotal / double(state.iterations());
}
BENCHMARK(BM_GlimMainToEventLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A resident instance must not have loaded Qt WebEngine.
void BM_GlimResidentWithoutWebEngine(benchmark::State& state)
{
    const QString glim = QStringLiteral(GLIM_BIN_DIR "/Glim");
    double webengine = 0;
    for (auto _ : state) {
        QTemporaryDir root;
        QProcess p;
        p.setProcessEnvironment(glimEnv(root));
        p.start(glim, {});
        p.waitForStarted();
        QThread::msleep(1500);
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("WebEngine"))
            webengine = 1;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
        }
    }
    state.counters["webengine"] = webengine;
}
BENCHMARK(BM_GlimResidentWithoutWebEngine)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
