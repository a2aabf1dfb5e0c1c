/*
 * Drives one QProcess from start to a single result. start() stores the request in m_current,
 * prepares the output folder and arms the timer; captureChannel() fills two capped buffers as
 * output comes in. A run then ends in onFinished(), onProcessError() or onTimeout() with a report,
 * or in cancel() without one. A non-null id in m_current is what marks a run as active, and
 * m_stopping holds back the slots while a run is torn down.
 */
#include "plugins/processrunner.h"

#include "platform/childprocess.h"
#include "platform/core/processes.h"
#include "plugins/pluginslog.h"
#include "utilities/ownedremoval.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

void CappedByteBuffer::append(const QByteArray& bytes)
{
    if (m_data.size() >= m_limit)
        return;
    // With a limit of 16384 and 16000 bytes held, a chunk of 1000 grows the buffer to 17000 and is
    // cut back to 16384; later chunks are dropped whole.
    m_data.append(bytes);
    if (m_data.size() > m_limit)
        m_data.truncate(m_limit);
}

QByteArray CappedByteBuffer::take()
{
    QByteArray out;
    out.swap(m_data);
    return out;
}

QString truncateForLog(const QString& text, int maxChars)
{
    const QString t = text.trimmed();
    if (t.size() <= maxChars)
        return t;
    return t.left(maxChars) + QStringLiteral("...[truncated, %1 chars total]").arg(t.size());
}

QString summarizeOutput(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('\n'));
    QString out;
    if (parts.size() > 4)
        out = parts.mid(0, 4).join(QLatin1Char('\n')) + QStringLiteral("\n...[+%1 lines]").arg(parts.size() - 4);
    else
        out = parts.join(QLatin1Char('\n'));
    // Applied after the line cut, so long lines can cost the line note its place: six lines give
    // four and "[+2 lines]", unless those four already pass 400 characters.
    if (out.size() > 400)
        out = out.left(400) + QStringLiteral("...[truncated]");
    return out;
}

bool isWindowsScript(const QString& program)
{
    // Judged by the last suffix alone, whatever its case: RUN.BAT counts, a script without a
    // suffix does not.
    const QString s = QFileInfo(program).suffix().toLower();
    return s == QLatin1String("cmd") || s == QLatin1String("bat") || s == QLatin1String("ps1");
}

QStringList outputFiles(const QString& folder, const QString& stem)
{
    const QString name = QFileInfo(stem).fileName();
    if (name.isEmpty())
        return {};
    QDir dir(folder);
    // Names are matched literally: a stem never holds wildcard characters that should widen the match.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    // The dot ends the name: for stem /out/ab1, ab1.html and ab1.tar.gz match, ab12.html and a
    // bare ab1 do not.
    const QString prefix = name + QLatin1Char('.');
    QStringList out;
    for (const QFileInfo& fi : files) {
        if (fi.fileName().startsWith(prefix) && !fi.isHidden())
            out << fi.absoluteFilePath();
    }
    return out;
}

QString findOutputFile(const QString& folder, const QString& stem)
{
    const QStringList files = outputFiles(folder, stem);
    return files.isEmpty() ? QString() : files.first();
}

namespace {

void emptyOutputDirectory(const QString& folder, const QString& ownedRoot)
{
    if (!folder.isEmpty() && !ownedRoot.isEmpty())
        clearOwnedDirContents(folder, ownedRoot);
}

} // namespace

ProcessRunner::ProcessRunner(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ProcessRunner::onTimeout);
}

ProcessRunner::~ProcessRunner()
{
    reset();
}

qint64 ProcessRunner::currentPid() const
{
    return m_process ? m_process->processId() : 0;
}

bool ProcessRunner::start(const ProcessRunRequest& request)
{
    if (m_process)
        reset();
    // A false from here comes without finished(); the runner stays idle because m_current is not
    // yet set.
    if (!request.outputDirectory.isEmpty() && !QFileInfo(request.outputDirectory).isDir())
        return false;
    // From here on isRunning() holds, provided the request's id is not null; with a null id the
    // slots would ignore the run.
    m_current = request;
    m_stdout.clear();
    m_stderr.clear();
    m_loggedChunks[0] = m_loggedChunks[1] = 0;
    // Leftovers of an earlier run would otherwise pass for this run's output in findOutputFile().
    if (request.clearOutputDirectory)
        emptyOutputDirectory(request.outputDirectory, request.ownedRoot);

    if (isWindowsScript(request.program)) {
        ProcessRunResult r;
        r.id = request.id;
        r.error = QStringLiteral("cannot run '%1': batch and PowerShell scripts are not supported on this system")
                      .arg(QDir::toNativeSeparators(request.program));
        // finished() is emitted before false is returned, so the caller has its report already.
        finish(r);
        return false;
    }

    m_process = new QProcess();
    connect(m_process, &QProcess::errorOccurred, this, &ProcessRunner::onProcessError);
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { captureChannel(QProcess::StandardOutput); });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] { captureChannel(QProcess::StandardError); });
    connect(m_process, &QProcess::finished, this, &ProcessRunner::onFinished);
    // A plug-in that reads its input would otherwise wait for ever on an open pipe. Its clock is the run's timer.
    m_process->setStandardInputFile(QProcess::nullDevice());
    glim::platform::prepareChild(*m_process);
    m_process->setWorkingDirectory(request.workingDirectory);
    if (!request.environment.isEmpty())
        m_process->setProcessEnvironment(request.environment);
    m_process->setProgram(request.program);
    m_process->setArguments(request.arguments);
    // QProcess can fail at once and be reported through onProcessError() and finished(), where a
    // receiver may delete the runner; no member may be touched after the start until this pointer
    // is checked.
    const QPointer<ProcessRunner> self(this);
    m_process->start(QIODevice::ReadOnly);
    if (!self)
        return true; // a failed start was reported and its receiver let the runner go
    if (!isRunning())
        return true; // the failed start is already reported
    // A timeoutMs of 5000 arms five seconds; 0 or -1 arms m_ceilingMs, which is 120000 unless
    // setCeilingMs() changed it.
    m_timer.start(request.timeoutMs > 0 ? request.timeoutMs : m_ceilingMs);
    return true;
}

void ProcessRunner::cancel(const QUuid& id, bool keepOutput)
{
    if (!id.isNull() && id == m_current.id)
        reset(keepOutput);
}

void ProcessRunner::cancelCurrent(bool keepOutput)
{
    if (isRunning())
        cancel(m_current.id, keepOutput);
}

ProcessRunRequest ProcessRunner::reset(bool keepOutput)
{
    const ProcessRunRequest kept = m_current;
    m_stopping = true;
    m_timer.stop();
    if (m_process && m_process->state() != QProcess::NotRunning)
        killTree();
    retireProcess();
    // Comes after the kill, so files written up to then go too. After a reported run m_current is
    // blank and clearOutputDirectory false, so a later reset() leaves the delivered output alone.
    if (kept.clearOutputDirectory && !keepOutput)
        emptyOutputDirectory(kept.outputDirectory, kept.ownedRoot);
    m_stdout.clear();
    m_stderr.clear();
    m_stopping = false;
    m_current = ProcessRunRequest();
    m_current.id = QUuid();
    return kept;
}

void ProcessRunner::killTree()
{
    // Its tree, also what left its group; then the group, of which a child that has ended may still lead some. Both
    // only while the child is not reaped: Qt reaps it before it tells of the end, and clears its pid only after.
    const qint64 pid = m_process->processId();
    glim::platform::killProcessTree(pid_t(pid));
    glim::platform::killChildGroup(pid);
}

void ProcessRunner::retireProcess()
{
    QProcess* p = m_process;
    m_process = nullptr;
    if (!p)
        return;
    // Late signals of the old child must not reach slots that may by then serve a new run.
    disconnect(p, nullptr, this, nullptr);
    if (p->state() == QProcess::NotRunning) {
        p->deleteLater();
        return;
    }
    // Killed but not reaped yet: the event loop reaps it; nothing here waits for that.
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    connect(p, &QProcess::errorOccurred, p, &QObject::deleteLater);
    // The object has no parent until now; the application takes it over, so it can outlive the
    // runner while the child is reaped.
    if (QCoreApplication* app = QCoreApplication::instance())
        p->setParent(app);
}

void ProcessRunner::finish(const ProcessRunResult& result)
{
    // State is cleared before the emit and nothing follows it: a receiver may call start() again
    // or delete the runner.
    m_current = ProcessRunRequest();
    m_current.id = QUuid();
    m_stopping = false;
    m_timer.stop();
    retireProcess();
    emit finished(result);
}

void ProcessRunner::captureChannel(QProcess::ProcessChannel channel)
{
    if (m_stopping || !isRunning() || !m_process)
        return;
    m_process->setReadChannel(channel);
    // Read even when the capped buffer is full, so that QProcess does not pile up the output of a
    // talkative program.
    const QByteArray bytes = m_process->readAll();
    if (bytes.isEmpty())
        return;
    const int index = channel == QProcess::StandardOutput ? 0 : 1;
    (index == 0 ? m_stdout : m_stderr).append(bytes);
    const int n = ++m_loggedChunks[index];
    const char* name = index == 0 ? "stdout" : "stderr";
    if (n <= kLoggedChunks) {
        const QString text = truncateForLog(QString::fromLocal8Bit(bytes), 2000);
        if (!text.isEmpty())
            qCDebug(lcPlugin).noquote() << QStringLiteral("[ProcessRunner] %1: %2").arg(QLatin1String(name), text);
    } else if (n == kLoggedChunks + 1) {
        qCDebug(lcPlugin).noquote()
            << QStringLiteral("[ProcessRunner] %1: further output not logged").arg(QLatin1String(name));
    }
}

void ProcessRunner::onProcessError(QProcess::ProcessError error)
{
    // A crash also brings QProcess::finished and is handled there; a failed start does not, so it
    // has to be reported here.
    if (m_stopping || !isRunning() || error != QProcess::FailedToStart)
        return;
    ProcessRunResult r;
    r.id = m_current.id;
    r.error = QStringLiteral("failed to start process: %1").arg(m_process ? m_process->errorString() : QString());
    if (m_current.clearOutputDirectory)
        emptyOutputDirectory(m_current.outputDirectory, m_current.ownedRoot);
    finish(r);
}

void ProcessRunner::onFinished(int exitCode, QProcess::ExitStatus status)
{
    if (m_stopping || !isRunning())
        return;
    const ProcessRunRequest req = m_current;
    m_timer.stop();
    ProcessRunResult r;
    r.id = req.id;
    r.exitCode = exitCode;
    r.exitStatus = status;
    // Fetches what arrived since the last signal; must run before finish(), which gives up
    // m_process and blanks m_current.
    captureChannel(QProcess::StandardOutput);
    captureChannel(QProcess::StandardError);
    const QString errorOutput = QString::fromLocal8Bit(m_stderr.take());
    r.errorOutput = errorOutput;
    r.limitMs = m_timer.interval();
    r.standardOutput = m_stdout.take();
    qCDebug(lcPlugin).noquote() << QStringLiteral("[ProcessRunner] finished: %1 exitCode=%2")
                                       .arg(QDir::toNativeSeparators(req.program))
                                       .arg(exitCode);
    if (req.successExitCodes.contains(exitCode)) {
        // A success code is not enough when a stem is set: without a matching file the run fails.
        // With one, the folder is left filled for the receiver.
        if (!req.outputStem.isEmpty()) {
            const QString found = findOutputFile(req.outputDirectory, req.outputStem);
            if (found.isEmpty()) {
                r.error = QStringLiteral("process exited successfully but produced no output file in %1")
                              .arg(req.outputDirectory);
                if (req.clearOutputDirectory)
                    emptyOutputDirectory(req.outputDirectory, req.ownedRoot);
                finish(r);
                return;
            }
            r.outputFile = found;
        }
        finish(r);
        return;
    }
    QStringList codes;
    for (int c : req.successExitCodes)
        codes << QString::number(c);
    r.error = QStringLiteral("process exited with code %1, expected one of [%2]")
                  .arg(exitCode)
                  .arg(codes.join(QStringLiteral(", ")));
    if (!errorOutput.trimmed().isEmpty())
        r.error += QLatin1Char('\n') + summarizeOutput(errorOutput);
    if (req.clearOutputDirectory)
        emptyOutputDirectory(req.outputDirectory, req.ownedRoot);
    finish(r);
}

void ProcessRunner::onTimeout()
{
    if (!isRunning())
        return;
    const int limit = m_timer.interval();
    // The error output has to be read before reset(), which clears the buffers and drops the
    // process.
    captureChannel(QProcess::StandardError);
    const QString errorOutput = QString::fromLocal8Bit(m_stderr.data());
    const ProcessRunRequest kept = reset();
    ProcessRunResult r;
    r.id = kept.id;
    r.timedOut = true;
    r.limitMs = limit;
    r.errorOutput = errorOutput;
    r.error = QStringLiteral("process timed out");
    // Emitted directly, not through finish(), as reset() has already done that cleaning up.
    emit finished(r);
}
