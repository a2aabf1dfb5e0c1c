#include "services/sevenziprunner.h"

#include "platform/childprocess.h"
#include "platform/core/files.h"
#include "platform/core/heldprocess.h"
#include "platform/core/processes.h"
#include "platform/core/programnames.h"

#include "services/subtask.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QFutureWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace glim_core::sevenzip {

namespace {

// How long one wait on the output may last, so that a cancel or the time limit is seen soon.
constexpr int kSliceMs = 20;
// Output read by a caller comes in the pieces 7-Zip writes (a few KiB each): read as each comes, the reading thread
// and 7-Zip would take turns on a processor hundreds of times a run. A read that got less than this many bytes lets the
// output gather in the grown pipe for up to kGather (the run's end is seen at once). Kept short: what gathered while
// 7-Zip wrote its last piece is still to be read and taken once it has ended, and with 2 ms that was a millisecond
// of a 10,000-entry listing's end.
constexpr qint64 kGatherBytes = 256 * 1024;
constexpr std::chrono::microseconds kGather{250};
// How long a feeding run may go on after the reading run has exited: long enough for its exit to come in.
constexpr int kFeedGraceMs = 500;

using End = Outcome::End;

} // namespace

QString program()
{
    return QString::fromStdString(glim::platform::programFilePath(glim::platform::programs::kSevenZip));
}

namespace {

struct Signature {
    const char* bytes;
    int size;
    const char* format; // as 7-Zip's "i" lists it; null for a format no 7-Zip lists
    const char* name;   // for the user
};

// The formats that not every installed 7-Zip reads (Debian's 7zz has no RAR codec) or that none does.
constexpr Signature kSignatures[] = {
    {"Rar!\x1a\x07\x00", 7, "Rar", "RAR"},
    {"Rar!\x1a\x07\x01\x00", 8, "Rar5", "RAR"},
    {"LZIP", 4, nullptr, "lzip"},
    {"\x04\x22\x4d\x18", 4, nullptr, "LZ4"},
    {"\x89LZO\x00\x0d\x0a\x1a\x0a", 9, nullptr, "lzop"},
};
constexpr int kHeadBytes = 16;

const Signature* signatureOf(const QString& archivePath)
{
    // Straight through the platform layer: the file reader of the utilities would bring the widgets into the
    // installer, which runs this without a display.
    char head[kHeadBytes];
    std::int64_t got = -1;
    const glim::platform::OpenedFile file =
        glim::platform::openRegularFileForRead(QFile::encodeName(archivePath).toStdString());
    if (file.handle >= 0) {
        got = glim::platform::readFile(file.handle, head, kHeadBytes);
        glim::platform::closeFile(file.handle);
    }
    for (const Signature& s : kSignatures) {
        if (got >= s.size && std::memcmp(head, s.bytes, size_t(s.size)) == 0)
            return &s;
    }
    return nullptr;
}

// The bundled program first, then the others on the search path, each file once.
QStringList installedPrograms()
{
    QStringList programs{program()};
    QSet<QString> seen{QFileInfo(program()).canonicalFilePath()};
    for (const char* name : {"7z", "7zz", "7za"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (path.isEmpty() || seen.contains(QFileInfo(path).canonicalFilePath()))
            continue;
        seen.insert(QFileInfo(path).canonicalFilePath());
        programs << path;
    }
    return programs;
}

// The format names in the "Formats:" table of the program's "i": the first word after the flags of each row.
QSet<QString> formatsOf(const QString& path)
{
    static QMutex mutex;
    static QHash<QString, QSet<QString>> known;
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = known.constFind(path); it != known.cend())
            return *it;
    }
    Run request;
    request.name = "sevenzip formats";
    request.program = path;
    request.arguments = {QStringLiteral("i")};
    request.timeLimitMs = 10000;
    request.keepOutputBytes = 1 << 20;
    const Outcome outcome = run(request);
    QSet<QString> formats;
    bool inTable = false;
    for (const QByteArray& line : outcome.output.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.endsWith(':')) {
            inTable = text == "Formats:";
            continue;
        }
        if (!inTable)
            continue;
        const QList<QByteArray> words = text.simplified().split(' ');
        for (qsizetype i = 1; i < words.size(); ++i) {
            if (!words.at(i).contains('.')) {
                formats.insert(QString::fromLatin1(words.at(i)));
                break;
            }
        }
    }
    const QMutexLocker lock(&mutex);
    known.insert(path, formats);
    return formats;
}

// The first installed program that reads the signature's format; empty when none does.
QString readerOf(const Signature& s)
{
    if (!s.format)
        return {};
    for (const QString& path : installedPrograms()) {
        if (formatsOf(path).contains(QString::fromLatin1(s.format)))
            return path;
    }
    return {};
}

} // namespace

Format formatOf(const QString& archivePath)
{
    const Signature* s = signatureOf(archivePath);
    if (!s)
        return {};
    return {QString::fromLatin1(s->name), !readerOf(*s).isEmpty()};
}

QString programFor(const QString& archivePath)
{
    const Signature* s = signatureOf(archivePath);
    const QString reader = s ? readerOf(*s) : QString();
    return reader.isEmpty() ? program() : reader;
}

bool cannotOpen(QByteArrayView errors)
{
    const QByteArray text = errors.toByteArray();
    return text.contains("annot open the file as archive") || text.contains("an not open the file as archive") ||
           text.contains("Can not open the file as [");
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
    if (request.output)
        limits.outputPipeBytes = kListingPipeBytes;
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
    const QString programPath = !request.program.isEmpty() ? request.program
                                : request.archive.isEmpty() ? program()
                                                            : programFor(request.archive);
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
        if (request.keepErrorBytes > 0)
            feeder->setReadChannel(QProcess::StandardError);
        else
            feeder->setStandardErrorFile(QProcess::nullDevice());
        // Replaces the closed standard input that prepare gave the reading run.
        feeder->setStandardOutputProcess(&process);
    }
    Outcome outcome;
    // The feeding run's few lines of errors, read as they come so that they never fill its pipe.
    const auto takeFeedErrors = [&] {
        if (!feeder || request.keepErrorBytes <= 0)
            return;
        feeder->waitForReadyRead(0);
        const QByteArray more = feeder->readAllStandardError();
        outcome.feedErrors += more.left(qMax<qint64>(0, request.keepErrorBytes - outcome.feedErrors.size()));
    };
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
        takeFeedErrors();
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
    qint64 taken = 0; // by the last take
    const auto take = [&] {
        takeErrors();
        if (keepOutput) {
            const QByteArray more = process.readAllStandardOutput();
            taken = more.size();
            outcome.output += more;
            return outcome.output.size() <= request.keepOutputBytes;
        }
        if (!request.output)
            return true;
        const QByteArray more = process.readAllStandardOutput();
        taken = more.size();
        return request.output(QByteArrayView(more));
    };
    // Held while this thread has not reaped it: its end is waited for through it.
    const glim::platform::HeldProcess child =
        request.output ? glim::platform::HeldProcess::child(pid_t(process.processId())) : glim::platform::HeldProcess();
    while (process.state() != QProcess::NotRunning) {
        if (isCancelled())
            return killed(End::Cancelled);
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return killed(End::TimedOut);
        process.waitForReadyRead(int(qMin<qint64>(left, kSliceMs)));
        takeFeedErrors();
        if (!take())
            return killed(End::Stopped);
        if (child.held() && taken < kGatherBytes)
            child.waitForEnd(std::min<std::chrono::microseconds>(std::chrono::milliseconds(left), kGather));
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
        if (request.ended)
            request.ended(outcome);
        state->over.store(true);
        return outcome;
    }));
    return Pending(std::move(state));
}

} // namespace glim_core::sevenzip
