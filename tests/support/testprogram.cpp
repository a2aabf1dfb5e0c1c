/*
 * Starts real programs through QProcess and observes them from outside: their output, their
 * threads in /proc and their windows. Environment, output mode and input are only recorded by the
 * setters, and take effect in start(). Captured bytes go through drain() into one growing buffer,
 * in which the line readers advance a read position while output() and waitForOutput() look at the
 * whole. Most waiting goes through waitUntil(), so the test's own windows and timers keep working
 * meanwhile.
 */
#include "testprogram.h"

#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace glimtest {

bool waitUntil(const std::function<bool()>& ready, int timeoutMs)
{
    // qWaitFor runs the event loop between calls of `ready`, so the condition is evaluated many
    // times and may itself collect data, as readLine() does by draining.
    return QTest::qWaitFor(ready, timeoutMs);
}

namespace {

// The state letter of a /proc "stat" file ("pid (comm) S ..."), empty when it can't be read. The letter follows the
// last ')', since the name may hold one.
QByteArray stateIn(const QString& statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // For "12 (a) b) S 1" the last ')' is at index 8, so the letter is taken from index 10, past
    // the space. "?" marks a file that was read but not understood; it must differ from the empty
    // result, which callers take for a process or thread that has gone.
    return close >= 0 && close + 2 < line.size() ? line.mid(close + 2, 1) : QByteArray("?");
}

} // namespace

QByteArray processState(qint64 pid)
{
    const QByteArray state = stateIn(QStringLiteral("/proc/%1/stat").arg(pid));
    return state.isEmpty() ? QByteArray("gone") : state;
}

glim::platform::HeldProcess holdFound(qint64 pid, const QString& program)
{
    return glim::platform::HeldProcess::found(pid_t(pid), [&program](pid_t p) {
        // The kernel's own text: a program whose file has gone since (a staged copy) ends in " (deleted)".
        const QString exe = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(p))).fileName();
        // The file name is compared whole: for `program` "glim", a link to "/tmp/x/glim (deleted)"
        // matches, one to "/tmp/x/glim2" does not.
        return exe == program || exe == program + QStringLiteral(" (deleted)");
    });
}

bool stopProcess(const glim::platform::HeldProcess& process, int timeoutMs)
{
    if (!process.signal(SIGSTOP))
        return false;
    // The pid names it while it runs; one that ends meanwhile is not stopped.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process.pid());
    return waitUntil(
        [&] {
            if (!process.running())
                return false;
            // The threads are listed anew on each poll, so one started before the signal took hold
            // is waited for too. An empty list must not pass: all_of is true for no elements, and
            // a process that has just gone would count as stopped.
            const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return !threads.isEmpty() && std::all_of(threads.begin(), threads.end(), [&](const QString& tid) {
                const QByteArray state = stateIn(tasks + QLatin1Char('/') + tid + QStringLiteral("/stat"));
                return state.isEmpty() || state == "T"; // empty: a thread that just ended
            });
        },
        timeoutMs);
}

glim::platform::WindowHandle waitForWindow(const std::string& className, qint64 pid, bool visible,
                                           const std::string& title, int timeoutMs)
{
    // Stays 0, the "none" answer, unless a window passes every filter before the time is over.
    glim::platform::WindowHandle found = 0;
    waitUntil(
        [&] {
            for (const auto& w : glim::platform::enumWindows(className)) {
                if ((pid == 0 || w.pid == pid) && (!visible || w.visible) && (title.empty() || w.title == title)) {
                    found = w.handle;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

namespace {

QString resolveProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    // The first match wins: a name in both folders runs the one from binDir().
    for (const QString& dir : {binDir(), testsDir()}) {
        const QString path = dir + QLatin1Char('/') + program;
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return program; // from PATH (xdotool ...)
}

} // namespace

// The environment is copied here, so variables the test changes in its own environment afterwards
// do not reach the program.
TestProgram::TestProgram(const QString& program, const QStringList& args)
    : m_process(std::make_unique<QProcess>()), m_env(QProcessEnvironment::systemEnvironment())
{
    m_process->setProgram(resolveProgram(program));
    m_process->setArguments(args);
}

TestProgram::~TestProgram()
{
    // Must come before the members go: m_own is destroyed ahead of m_process and would delete the
    // folders under a program still running.
    stop();
}

TestProgram& TestProgram::withOwnFolders()
{
    // A second call replaces the earlier folder, which is deleted with its QTemporaryDir.
    m_own = std::make_unique<QTemporaryDir>(privateRoot() + QStringLiteral("/program-XXXXXX"));
    const QString r = m_own->path();
    const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                           {"TMPDIR", "tmp"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_CACHE_HOME", "cache"}};
    for (const auto& [name, sub] : folders) {
        QDir(r).mkpath(QString::fromLatin1(sub));
        m_env.insert(QString::fromLatin1(name), r + QLatin1Char('/') + QString::fromLatin1(sub));
    }
    return *this;
}

TestProgram& TestProgram::setEnvironment(const QProcessEnvironment& env)
{
    // Replaces everything set so far, including the variables of withOwnFolders() and setEnv(), so
    // call it before those.
    m_env = env;
    return *this;
}

TestProgram& TestProgram::setEnv(const QString& name, const QString& value)
{
    m_env.insert(name, value);
    return *this;
}

TestProgram& TestProgram::unsetEnv(const QString& name)
{
    m_env.remove(name);
    return *this;
}

TestProgram& TestProgram::setOutput(Output output)
{
    m_output = output;
    return *this;
}

TestProgram& TestProgram::setArguments(const QStringList& args)
{
    m_process->setArguments(args);
    return *this;
}

TestProgram& TestProgram::withInput()
{
    m_input = true;
    return *this;
}

bool TestProgram::start(int timeoutMs)
{
    m_process->setProcessEnvironment(m_env);
    switch (m_output) {
    case Output::Capture:
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        break;
    case Output::CaptureStdout:
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        break;
    // The channels stay separate here, which lets drain() read standard error alone.
    case Output::CaptureStderr:
        m_process->setStandardOutputFile(QProcess::nullDevice());
        break;
    case Output::Forward:
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        break;
    case Output::Discard:
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
        break;
    }
    // With the null device the program meets the end of its input at once instead of waiting for
    // commands that never come.
    if (!m_input)
        m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->start();
    return m_process->waitForStarted(timeoutMs);
}

// The time applies to each step separately: with 20000 the start and the line may together take up
// to 40 seconds.
QString TestProgram::startUntilLine(const QString& prefix, int timeoutMs)
{
    if (!start(timeoutMs))
        return {};
    return readLineStartingWith(prefix, timeoutMs);
}

bool TestProgram::write(const QByteArray& bytes)
{
    // True says that bytes were handed to the pipe, not that the program has read them.
    return m_process->write(bytes) == bytes.size() && m_process->waitForBytesWritten(10000);
}

void TestProgram::closeInput()
{
    m_process->closeWriteChannel();
}

void TestProgram::drain()
{
    // Capture needs no second read, since the merged mode delivers standard error on the standard
    // output channel. Forward and Discard keep nothing, so the readers find an empty buffer.
    if (m_output == Output::Capture || m_output == Output::CaptureStdout)
        m_captured += m_process->readAllStandardOutput();
    else if (m_output == Output::CaptureStderr)
        m_captured += m_process->readAllStandardError();
}

QByteArray TestProgram::output()
{
    drain();
    return m_captured;
}

QString TestProgram::readLine(int timeoutMs)
{
    qsizetype end = -1;
    waitUntil(
        [&] {
            drain();
            end = m_captured.indexOf('\n', m_readPos);
            // An ended program stops the wait only once its last bytes are drained. A final text
            // without a line end is not returned as a line, but output() still shows it.
            return end >= 0 || (!isRunning() && m_process->bytesAvailable() == 0);
        },
        timeoutMs);
    if (end < 0)
        return {};
    const QString line = QString::fromUtf8(m_captured.mid(m_readPos, end - m_readPos));
    // For "a\nbc\n" the first call finds the end at 1, returns "a" and moves on to 2; the next
    // finds 4 and returns "bc".
    m_readPos = end + 1;
    return line;
}

QString TestProgram::readLineStartingWith(const QString& prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // One deadline covers all lines, so each gets only the time left, at least 1 ms. Lines
        // that do not match are consumed.
        const QString line = readLine(int(qMax<qint64>(1, deadline.remainingTime())));
        if (line.startsWith(prefix))
            return line;
        // readLine() gives an empty string for a blank line too, so emptiness alone does not end
        // the search: the program must have ended with no complete line left in the buffer.
        if (line.isEmpty() && !isRunning() && m_captured.indexOf('\n', m_readPos) < 0)
            return {};
    }
    return {};
}

bool TestProgram::waitForOutput(const QByteArray& text, int timeoutMs)
{
    return waitUntil(
        [&] {
            drain();
            // Searches from the beginning, lines already read included, and leaves the read
            // position alone. Text printed before the call therefore satisfies it at once.
            return m_captured.contains(text);
        },
        timeoutMs);
}

bool TestProgram::waitForExit(int timeoutMs)
{
    if (m_process->state() == QProcess::NotRunning)
        return true;
    // Polls the state rather than calling waitForFinished(), which would block this thread's event
    // loop while the program may need an answer from it.
    const bool ended = waitUntil([&] { return m_process->state() == QProcess::NotRunning; }, timeoutMs);
    drain();
    return ended;
}

bool TestProgram::stop(int graceMs)
{
    if (m_process->state() == QProcess::NotRunning)
        return true;
    // A program that reads commands until its input ends gets the chance to leave by itself.
    if (m_input)
        m_process->closeWriteChannel();
    m_process->terminate();
    if (m_process->waitForFinished(graceMs)) {
        drain();
        return true;
    }
    // Needed for a program that ignores the terminate, or that is held by SIGSTOP and cannot act
    // on it; SIGKILL works on both.
    m_process->kill();
    m_process->waitForFinished(10000);
    drain();
    return false;
}

bool TestProgram::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}
qint64 TestProgram::pid() const
{
    return m_process->processId();
}
int TestProgram::exitCode() const
{
    return m_process->exitCode();
}
bool TestProgram::exitedNormally() const
{
    return m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::NormalExit;
}

QString TestProgram::endState() const
{
    if (isRunning())
        return QStringLiteral("running");
    // On Unix QProcess gives the signal's number as the exit code of a crashed program, so a
    // killed one reads "ended on signal 9".
    if (m_process->exitStatus() == QProcess::CrashExit)
        return QStringLiteral("ended on signal %1").arg(m_process->exitCode());
    return QStringLiteral("exited with %1").arg(m_process->exitCode());
}

QString TestProgram::root() const
{
    return m_own ? m_own->path() : privateRoot();
}

QStringList TestProgram::findFiles(const QString& name) const
{
    QStringList found;
    // Hidden also makes the search enter folders such as ".local".
    QDirIterator it(root(), {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

QString TestProgram::log() const
{
    // Glim writes its log below its temporary folder.
    QString text;
    QDirIterator it(m_env.value(QStringLiteral("TMPDIR"), QDir::tempPath()), {QStringLiteral("glim.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

glim::platform::WindowHandle TestProgram::waitForWindow(const std::string& className, bool visible,
                                                        const std::string& title, int timeoutMs) const
{
    // Call it while the program runs: pid() is 0 otherwise, and 0 accepts windows of any process.
    return glimtest::waitForWindow(className, pid(), visible, title, timeoutMs);
}

int runProgram(const QString& program, const QStringList& args, QByteArray* output, int timeoutMs)
{
    TestProgram p(program, args);
    p.setOutput(TestProgram::Output::CaptureStdout);
    if (!p.start())
        return -1;
    const bool ended = p.waitForExit(timeoutMs);
    // Filled before the checks below, so a caller sees what was printed even when the result is
    // -1.
    if (output)
        *output = p.output();
    if (!ended) {
        p.stop();
        return -1;
    }
    return p.exitedNormally() ? p.exitCode() : -1;
}

} // namespace glimtest
