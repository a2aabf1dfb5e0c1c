#pragma once
// Shared pieces of the hook tests: the fakes as child processes, the libraries loaded the way the main program loads
// them, the host program, and the lock that keeps hosts of parallel test runs apart.

#include "hookexports.h"
#include "hookprotocol.h"
#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "support/hostlock.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace hooktest {

using glimtest::HostLock;

// A fake program: started with its arguments, it prints "ready <handle> <child handle>" and then takes commands.
class Fake {
public:
    ~Fake() { stop(); }

    bool start(const QString& name, const QStringList& args)
    {
        m_p.setProgram(glimtest::testsDir() + u'/' + name);
        m_p.setArguments(args);
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start();
        if (!m_p.waitForStarted(10000))
            return false;
        const QString ready = waitForLine(QStringLiteral("ready "));
        const QStringList parts = ready.split(u' ');
        if (parts.size() < 3)
            return false;
        handle = parts[1].toULongLong();
        child = parts[2].toULongLong();
        return handle != 0;
    }

    // Sends one command and waits for its "ok".
    bool command(const QString& line)
    {
        m_p.write((line + u'\n').toUtf8());
        return !waitForLine(QStringLiteral("ok ") + line.section(u' ', 0, 0)).isEmpty();
    }

    // The first unread line starting with `prefix` (the lines before it are consumed); empty after 10 s.
    QString waitForLine(const QString& prefix, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (m_p.canReadLine()) {
                const QString line = QString::fromUtf8(m_p.readLine()).chopped(1);
                m_lines << line;
                if (line.startsWith(prefix))
                    return line;
            }
            if (t.elapsed() > timeoutMs || m_p.state() != QProcess::Running)
                return {};
            m_p.waitForReadyRead(100);
        }
    }

    QStringList lines() const { return m_lines; }

    void stop()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(5000)) {
            m_p.kill();
            m_p.waitForFinished(5000);
        }
    }

    glim::platform::WindowHandle handle = 0;
    glim::platform::WindowHandle child = 0;

private:
    QProcess m_p;
    QStringList m_lines;
};

// One build of the hook library, loaded and resolved by name like the main program's loader does.
struct HookLibrary {
    explicit HookLibrary(int bits) : lib(glimtest::binDir() + QStringLiteral("/libglimhookhelper%1.so").arg(bits))
    {
        if (lib.load()) {
            getFileSelected = reinterpret_cast<glim::hook::GetFileSelectedFn>(lib.resolve("GetFileSelected"));
            getFileSelected4Everything =
                reinterpret_cast<glim::hook::GetFileSelected4EverythingFn>(lib.resolve("GetFileSelected4Everything"));
            initHelperProcess = reinterpret_cast<glim::hook::InitHelperProcessFn>(lib.resolve("InitHelperProcess"));
        }
    }
    bool ok() const { return getFileSelected && getFileSelected4Everything && initHelperProcess; }

    // The library's answer: the path, or "<false>" (with the string left as it was: "<false:changed>" otherwise).
    QString dialog() { return call(getFileSelected); }
    QString everything() { return call(getFileSelected4Everything); }

    QLibrary lib;
    glim::hook::GetFileSelectedFn getFileSelected = nullptr;
    glim::hook::GetFileSelected4EverythingFn getFileSelected4Everything = nullptr;
    glim::hook::InitHelperProcessFn initHelperProcess = nullptr;

private:
    static QString call(bool (*fn)(std::wstring&))
    {
        std::wstring s = L"untouched";
        if (fn(s))
            return QString::fromStdWString(s);
        return s == L"untouched" ? QStringLiteral("<false>") : QStringLiteral("<false:changed>");
    }
};

inline QString hostProgram()
{
    return glimtest::binDir() + QStringLiteral("/glimhookhelper");
}

// Runs the host program to its end; its exit code as a Linux parent sees it (-1: it did not end in 10 s).
inline int runHost(const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(hostProgram(), args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Waits until a host window exists (or not); its handle, 0 when gone.
inline glim::platform::WindowHandle waitForHost(bool present, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const auto h = glim::platform::findWindow(std::string(glim::hook::kHostClass));
        if ((h != 0) == present || t.elapsed() > timeoutMs)
            return h;
        QTest::qWait(20);
    }
}

// Ends a host that a failed test left running, so that it keeps neither the user's mapping names nor the test's
// output open.
inline void ensureGone(pid_t pid)
{
    if (pid <= 0)
        return;
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
        QTest::qWait(20);
    if (::kill(pid, 0) == 0)
        ::kill(pid, SIGKILL);
}

} // namespace hooktest
