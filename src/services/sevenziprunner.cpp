#include "services/sevenziprunner.h"

#include "platform/core/processes.h"
#include "platform/core/programnames.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>

namespace glim_sevenzip {

namespace {

// How long one wait on the output may last, so that a cancel or the time limit is seen soon.
constexpr int kSliceMs = 20;

// Set from a test's thread and read from pool threads.
QMutex g_overrideMutex;
QString g_override;

using End = Outcome::End;

} // namespace

QString program()
{
    {
        const QMutexLocker lock(&g_overrideMutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    return QString::fromStdString(glim::platform::programFilePath(glim::platform::programs::kSevenZip));
}

void setProgram(const QString& path)
{
    const QMutexLocker lock(&g_overrideMutex);
    g_override = path;
}

void handDownTimeZone(QProcess& process)
{
    // With TZ unset the C library reads the zone file again for every time it converts.
    const std::string zone = glim::platform::timeZoneForChild();
    if (zone.empty())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QString::fromStdString(zone));
    process.setProcessEnvironment(env);
}

void closeStandardInput(QProcess& process)
{
    process.setStandardInputFile(QProcess::nullDevice());
}

void prepare(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    closeStandardInput(process);
    handDownTimeZone(process);
}

Outcome run(const Run& request)
{
    QProcess process;
    prepare(process, request.program.isEmpty() ? program() : request.program, request.arguments);
    if (!request.output)
        process.setStandardOutputFile(QProcess::nullDevice());
    if (request.forwardErrors)
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(qMax(0, request.timeLimitMs));
    process.start(QIODevice::ReadOnly);
    const auto notStarted = [&] { return Outcome{End::NotStarted, -1, process.errorString()}; };
    if (process.state() == QProcess::NotRunning)
        return notStarted();
    const auto killed = [&](End end) {
        process.kill();
        process.waitForFinished(-1);
        return Outcome{end, -1, {}};
    };
    // The caller's work before the output is read runs while 7-Zip starts.
    if (request.started && !request.started())
        return killed(End::Stopped);
    if (!process.waitForStarted(-1))
        return notStarted();
    const auto isCancelled = [&] { return request.cancelled && request.cancelled->load(); };
    const auto take = [&] {
        return !request.output || request.output(QByteArrayView(process.readAllStandardOutput()));
    };
    while (process.state() != QProcess::NotRunning) {
        if (isCancelled())
            return killed(End::Cancelled);
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return killed(End::TimedOut);
        process.waitForReadyRead(int(qMin<qint64>(left, kSliceMs)));
        if (request.output && !take())
            return killed(End::Stopped);
    }
    if (isCancelled())
        return {End::Cancelled, -1, {}};
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {End::Failed, process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, {}};
    if (request.output && !take())
        return {End::Stopped, 0, {}};
    return {End::Done, 0, {}};
}

} // namespace glim_sevenzip
