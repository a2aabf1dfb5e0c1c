// The settled memory of GlimViewer showing a 35 KB text, against mousepad showing the same file: each run under an
// Xvfb and a session bus of its own, started fresh, its memory read from /proc/PID/smaps_rollup once its first frame
// is out and the settle period has passed. Runs alternate (GlimViewer first, then mousepad first) after a warm-up
// pair. Printed per program, medians with quartiles over the rounds:
//   rss    resident memory: every page mapped in, shared ones counted whole
//   pss    the same with each shared page divided among the processes that map it (what other programs on the
//          machine map changes it)
//   anon   anonymous resident memory (heap, stacks, thread heaps), the part a program makes itself
// and GlimViewer's over mousepad's in each round. The first frame is GlimViewer's "first text painted" log line and,
// for mousepad, its window mapped (xdotool), both with the window visible.
//   bench_textmemory [--rounds N] [--settle MS] [--glx] [--breakdown] [--viewer PATH]
// Xvfb runs without its GLX extension unless --glx is given: with it, GTK loads Mesa's software renderer into
// mousepad (about 50 MiB more, LLVM), which a desktop with a graphics driver would not load in that form.
// --breakdown prints the last round's mappings of each program grouped by what they are (the heap, the other
// anonymous memory, each library, the window's shared buffer), largest first. --viewer runs another build of
// GlimViewer (a copy beside this one, to compare two builds).
#include "benchenv.h"
#include "benchstats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using glim_bench::quantile;

const char* const kTextFile = "/usr/share/common-licenses/GPL-3"; // 35 KB of plain text

struct Memory {
    double rssKiB = -1;
    double pssKiB = -1;
    double anonKiB = -1;
};

// The rollup of a process's mappings; rss -1 when it can't be read.
Memory readRollup(qint64 pid)
{
    Memory m;
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "Rss:")
            m.rssKiB = parts[1].toDouble();
        else if (parts[0] == "Pss:")
            m.pssKiB = parts[1].toDouble();
        else if (parts[0] == "Anonymous:")
            m.anonKiB = parts[1].toDouble();
    }
    return m;
}

// The process's mappings grouped by what they are, RSS and PSS in KiB, largest RSS first.
QString breakdown(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("  (smaps not readable)\n");
    struct Sum {
        double rss = 0;
        double pss = 0;
    };
    QMap<QString, Sum> sums;
    QString current;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QList<QByteArray> parts = raw.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-') && parts[3].contains(':')) {
            // A mapping's first line: range, permissions, offset, device, inode, path.
            const QString path = parts.size() > 5 ? QString::fromLocal8Bit(parts[5]) : QString();
            if (path.isEmpty())
                current = QStringLiteral("[anonymous: thread heaps, stacks, other]");
            else if (path.startsWith(u'/'))
                current = QFileInfo(path).fileName();
            else
                current = path;
            continue;
        }
        if (parts.size() >= 2 && parts[0] == "Rss:")
            sums[current].rss += parts[1].toDouble();
        else if (parts.size() >= 2 && parts[0] == "Pss:")
            sums[current].pss += parts[1].toDouble();
    }
    std::vector<std::pair<QString, Sum>> rows(sums.keyValueBegin(), sums.keyValueEnd());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.rss > b.second.rss; });
    QString out;
    for (const auto& [name, sum] : rows) {
        if (sum.rss < 64)
            break;
        out +=
            QStringLiteral("  %1 KiB rss %2 KiB pss  %3\n").arg(sum.rss, 7, 'f', 0).arg(sum.pss, 7, 'f', 0).arg(name);
    }
    return out;
}

// A process started with its first line of output read (a display number, a bus address); empty on failure.
QString startAndReadLine(QProcess& p, const QString& program, const QStringList& args)
{
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && p.state() != QProcess::NotRunning && !p.canReadLine())
        p.waitForReadyRead(100);
    return p.canReadLine() ? QString::fromLocal8Bit(p.readLine().trimmed()) : QString();
}

void stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

struct Program {
    QString label;
    QString path;
    QStringList args;
    bool glimLog = false; // waits for "first text painted" in its log, besides its window
};

struct Run {
    Memory memory;
    QString breakdown;
    QString failure;
};

bool windowShown(const QProcessEnvironment& env, qint64 pid)
{
    QProcess x;
    x.setProcessEnvironment(env);
    x.setStandardErrorFile(QProcess::nullDevice());
    x.start(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    return x.waitForFinished(5000) && x.exitCode() == 0 && !x.readAllStandardOutput().trimmed().isEmpty();
}

Run runOnce(const Program& program, QProcessEnvironment env, bool glx, int settleMs, bool wantBreakdown)
{
    Run run;
    QProcess xvfb;
    QStringList xargs{
        QStringLiteral("-displayfd"),   QStringLiteral("1"),         QStringLiteral("-screen"), QStringLiteral("0"),
        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    if (!glx)
        xargs << QStringLiteral("-extension") << QStringLiteral("GLX");
    const QString display = startAndReadLine(xvfb, QStringLiteral("Xvfb"), xargs);
    if (display.isEmpty()) {
        run.failure = QStringLiteral("Xvfb did not start");
        return run;
    }
    QProcess bus;
    const QString address = startAndReadLine(
        bus, QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (address.isEmpty()) {
        run.failure = QStringLiteral("dbus-daemon did not start");
        stop(xvfb);
        return run;
    }
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    const QString log = glim_bench::programLog(env);
    if (program.glimLog)
        QFile::remove(log);

    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program.path, program.args);
    QElapsedTimer t;
    t.start();
    bool logged = !program.glimLog;
    bool shown = false;
    while (t.elapsed() < 20000 && p.state() != QProcess::NotRunning && !(logged && shown)) {
        if (!logged) {
            QFile f(log);
            logged = f.open(QIODevice::ReadOnly) && f.readAll().contains("first text painted");
        }
        if (!shown)
            shown = windowShown(env, p.processId());
        if (!(logged && shown))
            QThread::msleep(10);
    }
    if (logged && shown) {
        // Settled: the start-up's workers are done and the first frames are out.
        QThread::msleep(ulong(settleMs));
        if (p.state() == QProcess::NotRunning)
            run.failure = QStringLiteral("%1 ended while settling").arg(program.label);
        run.memory = readRollup(p.processId());
        if (wantBreakdown)
            run.breakdown = breakdown(p.processId());
        if (run.memory.rssKiB < 0 && run.failure.isEmpty())
            run.failure = QStringLiteral("%1's memory could not be read").arg(program.label);
    } else {
        run.failure =
            p.state() == QProcess::NotRunning
                ? QStringLiteral("%1 ended (exit code %2) before its first frame").arg(program.label).arg(p.exitCode())
                : QStringLiteral("%1 showed no first frame within 20 s (%2, %3)")
                      .arg(program.label,
                           !program.glimLog ? QStringLiteral("no log watched")
                           : logged         ? QStringLiteral("its log said the text was painted")
                                            : QStringLiteral("its log never said the text was painted"),
                           shown ? QStringLiteral("a window of it was visible")
                                 : QStringLiteral("xdotool found no visible window of it"));
    }
    stop(p);
    stop(bus);
    stop(xvfb);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const int rounds = option(QStringLiteral("--rounds"), QStringLiteral("10")).toInt();
    const int settleMs = option(QStringLiteral("--settle"), QStringLiteral("1500")).toInt();
    const bool glx = args.contains(QStringLiteral("--glx"));
    const bool wantBreakdown = args.contains(QStringLiteral("--breakdown"));
    for (const char* tool : {"Xvfb", "dbus-daemon", "xdotool", "mousepad"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            std::printf("%s is not installed (scripts/install-deps installs it)\n", tool);
            return 1;
        }
    }
    QTemporaryDir root;
    QProcessEnvironment env = glim_bench::privateEnvironment(root.path(), QStringLiteral("xcb"));
    // A blinking cursor repaints for ever; neither program should.
    QDir(root.path()).mkpath(QStringLiteral("config/gtk-3.0"));
    QFile gtk(root.filePath(QStringLiteral("config/gtk-3.0/settings.ini")));
    if (gtk.open(QIODevice::WriteOnly))
        gtk.write("[Settings]\ngtk-cursor-blink=false\n");
    gtk.close();
    const QString file = QString::fromLatin1(kTextFile);
    const std::vector<Program> programs = {
        {QStringLiteral("GlimViewer"),
         option(QStringLiteral("--viewer"), QStringLiteral(GLIM_BIN_DIR "/GlimViewer")),
         {file},
         true},
        {QStringLiteral("mousepad"), QStringLiteral("mousepad"), {file}, false},
    };
    std::printf("text, 35 KB: %d rounds, settle %d ms, Xvfb %s GLX; load average %s\n", rounds, settleMs,
                glx ? "with" : "without", glim_bench::loadAverageLine().constData());
    // The first start of each writes its settings and warms the caches; not counted.
    for (const Program& p : programs) {
        const Run r = runOnce(p, env, glx, settleMs, false);
        if (!r.failure.isEmpty()) {
            std::printf("  warm-up: %s\n", qPrintable(r.failure));
            return 1;
        }
    }
    std::vector<std::vector<double>> rss(programs.size()), pss(programs.size()), anon(programs.size());
    std::vector<double> rssRatio, pssRatio;
    std::vector<QString> lastBreakdown(programs.size());
    for (int round = 0; round < rounds; ++round) {
        std::vector<Run> runs(programs.size());
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t i = (k + std::size_t(round)) % programs.size();
            runs[i] = runOnce(programs[i], env, glx, settleMs, wantBreakdown && round == rounds - 1);
            if (!runs[i].failure.isEmpty()) {
                std::printf("  round %d: %s\n", round, qPrintable(runs[i].failure));
                return 1;
            }
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            rss[i].push_back(runs[i].memory.rssKiB / 1024);
            pss[i].push_back(runs[i].memory.pssKiB / 1024);
            anon[i].push_back(runs[i].memory.anonKiB / 1024);
            if (!runs[i].breakdown.isEmpty())
                lastBreakdown[i] = runs[i].breakdown;
        }
        rssRatio.push_back(runs[0].memory.rssKiB / runs[1].memory.rssKiB);
        pssRatio.push_back(runs[0].memory.pssKiB / runs[1].memory.pssKiB);
    }
    const auto figure = [](const std::vector<double>& v) {
        return QStringLiteral("%1 [%2-%3]")
            .arg(quantile(v, 0.5), 0, 'f', 1)
            .arg(quantile(v, 0.25), 0, 'f', 1)
            .arg(quantile(v, 0.75), 0, 'f', 1);
    };
    std::printf("  %-12s %-20s %-20s %-20s (MiB, median [q1-q3])\n", "program", "rss", "pss", "anon");
    for (std::size_t i = 0; i < programs.size(); ++i)
        std::printf("  %-12s %-20s %-20s %-20s\n", qPrintable(programs[i].label), qPrintable(figure(rss[i])),
                    qPrintable(figure(pss[i])), qPrintable(figure(anon[i])));
    const auto ratio = [](const std::vector<double>& v) {
        return QStringLiteral("%1x [%2-%3]")
            .arg(quantile(v, 0.5), 0, 'f', 2)
            .arg(quantile(v, 0.25), 0, 'f', 2)
            .arg(quantile(v, 0.75), 0, 'f', 2);
    };
    std::printf("  GlimViewer / mousepad: rss %s, pss %s\n", qPrintable(ratio(rssRatio)), qPrintable(ratio(pssRatio)));
    std::printf("  load average after %s\n", glim_bench::loadAverageLine().constData());
    if (wantBreakdown) {
        for (std::size_t i = 0; i < programs.size(); ++i)
            std::printf("%s, last round:\n%s", qPrintable(programs[i].label), qPrintable(lastBreakdown[i]));
    }
    return 0;
}
