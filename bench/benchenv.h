// A private environment for a program a benchmark starts: folders of its own under `root`, so each run starts as on
// a first run with nothing of the user's.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

#include <unistd.h>

namespace glim_bench {

// HOME, TMPDIR, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, GLIM_RUNTIME_DIR (owner only) and GLIM_EMU_ROOT
// under `root`, made; QT_QPA_PLATFORM set to `platform` unless it is empty.
inline QProcessEnvironment privateEnvironment(const QString& root, const QString& platform = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* dir : {"tmp", "data", "config", "cache", "home", "emu", "run"})
        QDir(root).mkpath(QString::fromLatin1(dir));
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("GLIM_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("GLIM_EMU_ROOT"), root + QStringLiteral("/emu"));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return env;
}

// The environment Glim gives the programs it starts, for a reference timed beside Glim's own child: `zone`
// (platform::timeZoneForChild(), empty when TZ is already set) as TZ. Without it 7-Zip's C library looks the zone file
// up again for every time it converts, and the reference would pay for what Glim's child does not.
inline QProcessEnvironment referenceEnvironment(const std::string& zone,
                                                QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    if (!zone.empty())
        env.insert(QStringLiteral("TZ"), QString::fromStdString(zone));
    return env;
}

// The log of a Glim program started with `env`: "glim.log" in its temporary folder, which the programs name
// <TMPDIR>/Glim-<user id> (getTempDirPath).
inline QString programLog(const QProcessEnvironment& env)
{
    return env.value(QStringLiteral("TMPDIR"), QStringLiteral("/tmp")) + QStringLiteral("/Glim-") +
           QString::number(::getuid()) + QStringLiteral("/glim.log");
}

// The load averages and the task counts as /proc/loadavg gives them, for a run's report; "unknown" where it can't be
// read.
inline QByteArray loadAverageLine()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("unknown");
}

// The one-minute load average; -1 where it can't be read.
inline double oneMinuteLoad()
{
    bool ok = false;
    const double load = loadAverageLine().split(' ').value(0).toDouble(&ok);
    return ok ? load : -1;
}

// Spawn to exit of one process writing to /dev/null, in ms; -1 when it failed or ran past `timeoutMs`.
inline double processMs(const QString& program, const QStringList& args, int timeoutMs = 300000)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace glim_bench
