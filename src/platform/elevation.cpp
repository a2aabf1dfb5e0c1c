#include "platform/elevation.h"
#include "platform/platformlog.h"

#include "platform/core/win32error.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtDebug>

namespace glim::platform {

namespace {

const char kElevatedVar[] = "GLIM_EMU_ELEVATED";
const char kPromptVar[] = "GLIM_EMU_ELEVATION";

QMutex g_policyMutex;
std::shared_ptr<ElevationPolicy> g_policy;

std::shared_ptr<ElevationPolicy> policy()
{
    QMutexLocker lock(&g_policyMutex);
    if (!g_policy)
        g_policy = std::make_shared<ElevationPolicy>();
    return g_policy;
}

// Windows answers a missing program with 2 and a file it can't run with 5 (or 193); check before starting so the
// caller gets those and not a generic failure.
quint32 checkProgram(const QString& program)
{
    const QFileInfo info(program);
    if (program.isEmpty() || !info.exists())
        return win32::kFileNotFound;
    if (info.isDir() || !info.isExecutable())
        return win32::kAccessDenied;
    return win32::kSuccess;
}

QProcessEnvironment elevatedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kElevatedVar), QStringLiteral("1"));
    return env;
}

quint32 prepareElevated(const QString& program)
{
    // An elevated caller starts elevated children without a prompt, so there is nothing to decline.
    const auto p = policy();
    if (!p->isElevated() && !p->acceptsPrompt()) {
        qCDebug(lcElevation) << "[elevation] prompt declined for" << program;
        return win32::kCancelled;
    }
    return checkProgram(program);
}

} // namespace

bool ElevationPolicy::isElevated() const
{
    return qEnvironmentVariable(kElevatedVar) == QLatin1String("1");
}

bool ElevationPolicy::acceptsPrompt() const
{
    return qEnvironmentVariable(kPromptVar).compare(QLatin1String("decline"), Qt::CaseInsensitive) != 0;
}

void setElevationPolicy(std::shared_ptr<ElevationPolicy> p)
{
    QMutexLocker lock(&g_policyMutex);
    g_policy = std::move(p);
}

bool isElevated()
{
    return policy()->isElevated();
}

QString runAsAdministratorUnavailableReason()
{
    if (!qEnvironmentVariableIsEmpty("GLIM_EMU_ROOT"))
        return {};
    return QStringLiteral("Not available on this desktop: a desktop program here runs with the rights of the user who "
                          "started it, and there is no administrator start to ask for.");
}

namespace {
// A program started through the shell ("run as administrator", "as the signed-in user") gets no handles of its
// starter: it must not write into, or die with, a pipe its starter's parent reads.
void detachStandardChannels(QProcess& proc)
{
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
}
} // namespace

quint32 startElevated(const QString& program, const QStringList& arguments, qint64* pid)
{
    if (const quint32 rc = prepareElevated(program))
        return rc;
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(arguments);
    proc.setProcessEnvironment(elevatedEnvironment());
    detachStandardChannels(proc);
    if (!proc.startDetached(pid)) {
        qCWarning(lcElevation) << "[elevation] cannot start" << program;
        return win32::kAccessDenied;
    }
    return win32::kSuccess;
}

quint32 runElevatedAndWait(const QString& program, const QStringList& arguments, int* exitCode)
{
    return runElevatedAndWait(program, arguments, exitCode, -1);
}

quint32 runElevatedAndWait(const QString& program, const QStringList& arguments, int* exitCode, int timeoutMs)
{
    QProcess proc;
    if (const quint32 rc = startElevatedProcess(proc, program, arguments))
        return rc;
    if (!proc.waitForStarted(-1)) {
        qCWarning(lcElevation) << "[elevation] cannot start" << program << proc.errorString();
        return win32::kAccessDenied;
    }
    if (!proc.waitForFinished(timeoutMs)) {
        if (proc.state() != QProcess::NotRunning) {
            qCWarning(lcElevation) << "[elevation] no exit within" << timeoutMs << "ms, ending" << program;
            proc.kill();
            proc.waitForFinished(-1);
            return win32::kWaitTimeout;
        }
        qCWarning(lcElevation) << "[elevation] wait failed for" << program << proc.errorString();
        return win32::kInvalidHandle;
    }
    if (exitCode)
        *exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    return win32::kSuccess;
}

quint32 startElevatedProcess(QProcess& proc, const QString& program, const QStringList& arguments)
{
    if (const quint32 rc = prepareElevated(program))
        return rc;
    proc.setProgram(program);
    proc.setArguments(arguments);
    proc.setProcessEnvironment(elevatedEnvironment());
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start();
    return win32::kSuccess;
}

quint32 startDeElevated(const QString& program, const QStringList& arguments, qint64* pid)
{
    if (const quint32 rc = checkProgram(program))
        return rc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(kElevatedVar));
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(arguments);
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(QDir::homePath());
    detachStandardChannels(proc);
    if (!proc.startDetached(pid)) {
        qCWarning(lcElevation) << "[elevation] cannot start" << program;
        return win32::kAccessDenied;
    }
    return win32::kSuccess;
}

} // namespace glim::platform
