#pragma once
// A real program of the build (Glim, GlimViewer, glimhelper, a fake of tests/fakes ...) run by a test: started in
// the test's private environment (or in a fresh set of private folders of its own), its output captured, waited for
// by condition, and always ended and reaped when the object goes.

#include "platform/core/heldprocess.h"
#include "platform/core/windowregistry.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

namespace glimtest {

// Waits, serving the event loop, until `ready` holds; false when it did not within `timeoutMs`.
bool waitUntil(const std::function<bool()>& ready, int timeoutMs = 20000);

// A process the test found by its pid (a window's, xdotool's, /proc's or a file's): opened, then checked to run
// `program` (its executable's file name) still, so that no signal reaches whatever took the pid since. Not held when
// it has gone or is another program by now.
glim::platform::HeldProcess holdFound(qint64 pid, const QString& program);

// The state letter /proc gives process `pid` ("T" when stopped), "gone" when it has none.
QByteArray processState(qint64 pid);

// Stops a process held (SIGSTOP through its descriptor) and waits until every one of its threads has stopped: the
// signal only asks, and a loaded machine can leave a thread running, and answering, for a while. False when it is
// not held, has ended, or did not stop in time. Go on with process.signal(SIGCONT).
bool stopProcess(const glim::platform::HeldProcess& process, int timeoutMs = 10000);

// The first live message window of that class of process `pid` (any process when 0), visible and of that title when
// asked; 0 when none appeared within `timeoutMs`.
glim::platform::WindowHandle waitForWindow(const std::string& className, qint64 pid = 0, bool visible = false,
                                           const std::string& title = {}, int timeoutMs = 20000);

class TestProgram {
public:
    enum class Output {
        Capture,       // standard output and error merged, kept for output()/readLine()/waitForOutput()
        CaptureStdout, // standard output kept, standard error forwarded to the test's
        CaptureStderr, // standard error kept, standard output dropped
        Forward,       // both go to the test's own output
        Discard,
    };

    // `program`: a name of build/bin or build/tests, or a path.
    explicit TestProgram(const QString& program, const QStringList& args = {});
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    // Gives the program its own HOME, TMPDIR and XDG data, config and cache folders under a fresh folder (root()),
    // instead of the test's.
    TestProgram& withOwnFolders();
    TestProgram& setEnvironment(const QProcessEnvironment& env);
    TestProgram& setEnv(const QString& name, const QString& value);
    TestProgram& unsetEnv(const QString& name);
    TestProgram& setOutput(Output output);
    TestProgram& setArguments(const QStringList& args);
    // The program reads commands from its standard input (otherwise it reads an empty one).
    TestProgram& withInput();

    // Starts it; false when it could not be started.
    bool start(int timeoutMs = 10000);
    // Starts it and waits until it prints a line starting with `prefix`; that line (empty when none came).
    QString startUntilLine(const QString& prefix, int timeoutMs = 20000);

    // Writes to its standard input.
    bool write(const QByteArray& bytes);
    void closeInput();

    // All captured output so far.
    QByteArray output();
    // The next captured line not yet read (without its line end); empty when none came within `timeoutMs`.
    QString readLine(int timeoutMs = 10000);
    // Reads lines until one starts with `prefix`; that line, empty when none came in time or the program ended.
    QString readLineStartingWith(const QString& prefix, int timeoutMs = 10000);
    // True once the captured output contains `text`.
    bool waitForOutput(const QByteArray& text, int timeoutMs = 20000);

    // Waits for it to end by itself, serving the event loop (the program may be talking to the test's windows).
    bool waitForExit(int timeoutMs = 20000);
    // Ends it: terminate, then kill after `graceMs`; always reaped. True when it ended on the terminate.
    bool stop(int graceMs = 5000);

    bool isRunning() const;
    qint64 pid() const;
    int exitCode() const;
    bool exitedNormally() const;
    // "running", or how it ended: for a failure's message.
    QString endState() const;
    QProcess& process() { return *m_process; }

    // Its own folder (withOwnFolders()), or the test's private root.
    QString root() const;
    // Files of that name under root().
    QStringList findFiles(const QString& name) const;
    // Glim's log files under the program's temporary folder, joined.
    QString log() const;
    // A message window of this process.
    glim::platform::WindowHandle waitForWindow(const std::string& className, bool visible = false,
                                               const std::string& title = {}, int timeoutMs = 20000) const;

private:
    void drain();

    std::unique_ptr<QProcess> m_process;
    QProcessEnvironment m_env;
    std::unique_ptr<QTemporaryDir> m_own;
    Output m_output = Output::Capture;
    bool m_input = false;
    QByteArray m_captured;
    qsizetype m_readPos = 0;
};

// Runs a program to its end; its exit code (-1 when it did not end normally in time) and captured standard output.
int runProgram(const QString& program, const QStringList& args, QByteArray* output = nullptr, int timeoutMs = 30000);

} // namespace glimtest
