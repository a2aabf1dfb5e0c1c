#include "services/sevenziprunner.h"

#include "platform/childprocess.h"
#include "platform/core/processes.h"
#include "platform/core/programnames.h"

#include "services/subtask.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace glim_core::sevenzip {

namespace {

// How long one wait on the output may last, so that a cancel or the time limit is seen soon.
constexpr int kSliceMs = 20;
// How long a feeding run may go on after the reading run has exited: long enough for its exit to come in.
constexpr int kFeedGraceMs = 500;

using End = Outcome::End;

} // namespace

QString program()
{
    return QString::fromStdString(glim::platform::programFilePath(glim::platform::programs::kSevenZip));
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

namespace {

glim::platform::ChildLimits limitsOf(const Run& request)
{
    glim::platform::ChildLimits limits;
    limits.maxAddressSpace = request.maxAddressSpace;
    const int seconds = (qMax(0, request.timeLimitMs) + 999) / 1000;
    limits.cpuSeconds = qMax(1, seconds) * qMax(1, QThread::idealThreadCount()) + 1;
    limits.maxFileBytes = request.maxFileBytes;
    return limits;
}

// Standard input reads as empty, so that a password prompt ends at once instead of waiting.
void prepare(SubTask& process, const QString& program, const QStringList& arguments, const Run& request)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setLimits(limitsOf(request));
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    handDownTimeZone(process);
}

// Sets the caller's flag while the program runs.
class RunningMark {
public:
    explicit RunningMark(std::atomic_bool* flag) : m_flag(flag) {}
    ~RunningMark() { set(false); }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
    void set(bool on)
    {
        if (m_flag)
            m_flag->store(on);
    }

private:
    std::atomic_bool* m_flag;
};

} // namespace

Outcome run(const Run& request)
{
    const QString programPath = request.program.isEmpty() ? program() : request.program;
    // Subtasks, so that runs still going when Glim quits are ended with it.
    SubTask process(request.name, false);
    prepare(process, programPath, request.arguments, request);
    RunningMark running(request.running);
    // The last error the process reported, as its end tells it (a kill, a crash, a failed start).
    QProcess::ProcessError processError = QProcess::UnknownError;
    QObject::connect(&process, &QProcess::errorOccurred,
                     [&processError](QProcess::ProcessError e) { processError = e; });
    const bool keepOutput = !request.output && request.keepOutputBytes > 0;
    if (!request.output && !keepOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    if (request.keepErrorBytes > 0)
        process.setProcessChannelMode(QProcess::SeparateChannels);
    else if (request.forwardErrors)
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    std::optional<SubTask> feeder;
    if (!request.feedArguments.isEmpty()) {
        feeder.emplace("sevenzip_feed", false);
        prepare(*feeder, programPath, request.feedArguments, request);
        feeder->setStandardErrorFile(QProcess::nullDevice());
        // Replaces the closed standard input that prepare gave the reading run.
        feeder->setStandardOutputProcess(&process);
    }
    Outcome outcome;
    const QDeadlineTimer deadline(qMax(0, request.timeLimitMs));
    const auto isCancelled = [&] { return request.cancelled && request.cancelled->load(); };
    // `grace`: the reading run exited by itself, so the feeding one has usually ended too or is about to.
    const auto endFeeder = [&](bool grace) {
        if (!feeder)
            return;
        if (grace) {
            const QDeadlineTimer graceLeft(kFeedGraceMs);
            while (feeder->state() != QProcess::NotRunning && !graceLeft.hasExpired() && !isCancelled() &&
                   !deadline.hasExpired())
                feeder->waitForFinished(int(qMin<qint64>(graceLeft.remainingTime(), kSliceMs)));
        }
        if (feeder->state() != QProcess::NotRunning) {
            feeder->endGroup();
            feeder->waitForFinished(-1);
            outcome.feedEnd = Outcome::FeedEnd::Stopped;
        } else if (feeder->exitStatus() == QProcess::NormalExit) {
            outcome.feedEnd = Outcome::FeedEnd::Exited;
            outcome.feedExitCode = feeder->exitCode();
        } else {
            outcome.feedEnd = Outcome::FeedEnd::Crashed;
        }
    };
    const auto ended = [&](End end, int exitCode = -1) {
        endFeeder(end == End::Done || end == End::Failed);
        outcome.end = end;
        outcome.exitCode = exitCode;
        outcome.exitStatus = process.exitStatus();
        outcome.processError = processError;
        running.set(false);
        return outcome;
    };
    const auto notStarted = [&](const QString& why) {
        outcome.error = why;
        if (processError == QProcess::UnknownError)
            processError = QProcess::FailedToStart;
        return ended(End::NotStarted);
    };
    if (feeder) {
        feeder->start(QIODevice::ReadOnly);
        if (!feeder->waitForStarted(-1)) {
            // Nothing ran: there is no end of the feeding run to report.
            outcome.error = feeder->errorString();
            outcome.end = End::NotStarted;
            outcome.processError = QProcess::FailedToStart;
            return outcome;
        }
    }
    process.start(QIODevice::ReadOnly);
    if (process.state() == QProcess::NotRunning)
        return notStarted(process.errorString());
    running.set(true);
    const auto killed = [&](End end) {
        process.endGroup();
        process.waitForFinished(-1);
        return ended(end);
    };
    // The caller's work before the output is read runs while 7-Zip starts.
    if (request.started && !request.started())
        return killed(End::Stopped);
    if (!process.waitForStarted(-1))
        return notStarted(process.errorString());
    const auto takeErrors = [&] {
        if (request.keepErrorBytes <= 0)
            return;
        const QByteArray more = process.readAllStandardError();
        outcome.errors += more.left(qMax<qint64>(0, request.keepErrorBytes - outcome.errors.size()));
    };
    const auto take = [&] {
        takeErrors();
        if (keepOutput) {
            outcome.output += process.readAllStandardOutput();
            return outcome.output.size() <= request.keepOutputBytes;
        }
        return !request.output || request.output(QByteArrayView(process.readAllStandardOutput()));
    };
    while (process.state() != QProcess::NotRunning) {
        if (isCancelled())
            return killed(End::Cancelled);
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return killed(End::TimedOut);
        process.waitForReadyRead(int(qMin<qint64>(left, kSliceMs)));
        if (!take())
            return killed(End::Stopped);
    }
    if (isCancelled())
        return ended(End::Cancelled);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        takeErrors();
        return ended(End::Failed, process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1);
    }
    if (!take())
        return ended(End::Stopped, 0);
    return ended(End::Done, 0);
}

Pending& Pending::operator=(Pending&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void Pending::cancel()
{
    if (m_state)
        m_state->cancelled.store(true);
}

Pending start(Run request, QObject* context, std::function<void(const Outcome&)> done)
{
    auto state = std::make_shared<Pending::State>();
    request.cancelled = &state->cancelled;
    request.running = &state->running;
    // A child of the context: gone with it, so an answer that comes later reaches no one.
    auto* watcher = new QFutureWatcher<Outcome>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([request = std::move(request), state] {
        // The thread only waits on 7-Zip: the pool may start another meanwhile.
        QThreadPool::globalInstance()->releaseThread();
        Outcome outcome = run(request);
        QThreadPool::globalInstance()->reserveThread();
        state->over.store(true);
        return outcome;
    }));
    return Pending(std::move(state));
}

} // namespace glim_core::sevenzip
