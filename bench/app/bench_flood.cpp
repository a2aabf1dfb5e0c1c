// A resident Glim under message-window floods from another process (build/tests/glimfake_rawwire):
//   BM_GlimStalledLargeRequests  255 connections each sending a 16 MiB - 1 byte request but its last byte;
//                                rss_above_idle_mib is Glim's resident memory above what it used idle (goal < 64)
//   BM_GlimVersionDuringSlowFlood  the time of one 5007 request while 256 connections send a byte every 1.5 s and
//                                reconnect as soon as they are closed (goal < 100 ms); max_ms the slowest
#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace glim::platform;

const QString kRawWire = QStringLiteral(GLIM_BIN_DIR "/../tests/glimfake_rawwire");

double residentMiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

QByteArray waitLine(QProcess& p, const QByteArray& prefix, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        if (p.state() != QProcess::Running)
            break;
        p.waitForReadyRead(200);
    }
    return {};
}

void stop(QProcess& p)
{
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
}

// A resident Glim in a private runtime folder this process shares, with its preview window found.
struct ResidentGlim {
    QTemporaryDir root;
    QProcess proc;
    WindowHandle window = 0;

    ResidentGlim()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* sub : {"tmp", "data", "run"})
            QDir(root.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("XDG_DATA_HOME", root.path() + "/data");
        env.insert("GLIM_RUNTIME_DIR", root.path() + "/run");
        env.insert("GLIM_EMU_ROOT", root.path() + "/emu");
        if (!env.contains("QT_QPA_PLATFORM"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        qputenv("GLIM_RUNTIME_DIR", (root.path() + "/run").toLocal8Bit());
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(GLIM_BIN_DIR "/Glim"), {});
        QElapsedTimer t;
        t.start();
        while (window == 0 && t.elapsed() < 30000 && proc.state() != QProcess::NotRunning) {
            window = findWindow("GlimWindowClass");
            if (window == 0)
                proc.waitForFinished(100);
        }
        // Settled: a version request answered.
        if (window != 0)
            sendMessage(window, WM_COPYDATA, 0, 5007, {}, 20000);
    }
    ~ResidentGlim()
    {
        proc.terminate();
        if (!proc.waitForFinished(10000)) {
            proc.kill();
            proc.waitForFinished();
        }
    }
    QString socket() const { return QString::fromStdString(windowSocketPath(windowsDir(), window)); }
};

void BM_GlimStalledLargeRequests(benchmark::State& state)
{
    double above = 0, sentMiB = 0;
    for (auto _ : state) {
        ResidentGlim glim;
        if (glim.window == 0) {
            state.SkipWithError("Glim did not come up");
            return;
        }
        const double idle = residentMiB(glim.proc.processId());
        QProcess flood;
        flood.start(kRawWire, {glim.socket(), "bigflood", "255"});
        flood.waitForStarted();
        const QByteArray holding = waitLine(flood, "holding", 300000);
        above = residentMiB(glim.proc.processId()) - idle;
        sentMiB = holding.split(' ').value(2).toDouble();
        const SendResult r = sendMessage(glim.window, WM_COPYDATA, 0, 5007, {}, 20000);
        stop(flood);
        if (holding.isEmpty() || !r.ok())
            state.SkipWithError("flood or version request failed");
    }
    state.counters["rss_above_idle_mib"] = above;
    state.counters["flood_sent_mib"] = sentMiB;
}
BENCHMARK(BM_GlimStalledLargeRequests)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GlimVersionDuringSlowFlood(benchmark::State& state)
{
    ResidentGlim glim;
    if (glim.window == 0) {
        state.SkipWithError("Glim did not come up");
        return;
    }
    QProcess flood;
    flood.start(kRawWire, {glim.socket(), "slowflood", "256", "reconnect"});
    flood.waitForStarted();
    if (waitLine(flood, "flooding", 30000).isEmpty()) {
        stop(flood);
        state.SkipWithError("flood did not start");
        return;
    }
    double worst = 0;
    int failed = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const SendResult r = sendMessage(glim.window, WM_COPYDATA, 0, 5007, {}, 5000);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        worst = std::max(worst, ms);
        if (!r.ok() || r.result <= 0)
            ++failed;
    }
    stop(flood);
    state.counters["max_ms"] = worst;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_GlimVersionDuringSlowFlood)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
