#pragma once
// Shared pieces of the hook tests: the fakes as child processes, the libraries loaded the way the main program loads
// them, the host program, and the lock that keeps hosts of parallel test runs apart.

#include "hookexports.h"
#include "hookprotocol.h"
#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "support/hostlock.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QLibrary>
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
    bool start(const QString& name, const QStringList& args)
    {
        m_p = std::make_unique<glimtest::TestProgram>(name, args);
        m_p->setOutput(glimtest::TestProgram::Output::CaptureStdout).withInput();
        const QStringList parts = m_p->startUntilLine(QStringLiteral("ready ")).split(u' ');
        if (parts.size() < 3)
            return false;
        handle = parts[1].toULongLong();
        child = parts[2].toULongLong();
        return handle != 0;
    }

    // Sends one command and waits for its "ok".
    bool command(const QString& line)
    {
        m_p->write((line + u'\n').toUtf8());
        return !m_p->readLineStartingWith(QStringLiteral("ok ") + line.section(u' ', 0, 0)).isEmpty();
    }

    void stop()
    {
        if (m_p && m_p->isRunning()) {
            // It ends at the end of its input.
            m_p->closeInput();
            if (!m_p->waitForExit(5000))
                m_p->stop();
        }
    }
    ~Fake() { stop(); }

    // Every line it printed so far.
    QStringList lines() { return m_p ? QString::fromUtf8(m_p->output()).split(u'\n') : QStringList(); }

    glim::platform::WindowHandle handle = 0;
    glim::platform::WindowHandle child = 0;

private:
    std::unique_ptr<glimtest::TestProgram> m_p;
};

// One build of the hook library, loaded and resolved by name like the main program's loader does.
struct HookLibrary {
    explicit HookLibrary(int bits) : lib(glimtest::binDir() + QStringLiteral("/libglimhookhelper%1.so").arg(bits))
    {
        if (lib.load()) {
            getFileSelected = reinterpret_cast<glim_hook::GetFileSelectedFn>(lib.resolve("GetFileSelected"));
            getFileSelected4Everything =
                reinterpret_cast<glim_hook::GetFileSelected4EverythingFn>(lib.resolve("GetFileSelected4Everything"));
            initHelperProcess = reinterpret_cast<glim_hook::InitHelperProcessFn>(lib.resolve("InitHelperProcess"));
        }
    }
    bool ok() const { return getFileSelected && getFileSelected4Everything && initHelperProcess; }

    // The library's answer: the path, or "<false>" (with the string left as it was: "<false:changed>" otherwise).
    QString dialog() { return call(getFileSelected); }
    QString everything() { return call(getFileSelected4Everything); }

    QLibrary lib;
    glim_hook::GetFileSelectedFn getFileSelected = nullptr;
    glim_hook::GetFileSelected4EverythingFn getFileSelected4Everything = nullptr;
    glim_hook::InitHelperProcessFn initHelperProcess = nullptr;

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
    return glimtest::runProgram(hostProgram(), args, output, 10000);
}

// Waits until a host window exists (or not); its handle, 0 when gone.
inline glim::platform::WindowHandle waitForHost(bool present, int timeoutMs = 10000)
{
    glim::platform::WindowHandle h = 0;
    glimtest::waitUntil(
        [&] {
            h = glim::platform::findWindow(std::string(glim_hook::kHostClass));
            return (h != 0) == present;
        },
        timeoutMs);
    return h;
}

// Ends a host that a failed test left running, so that it keeps neither the user's mapping names nor the test's
// output open.
inline void ensureGone(pid_t pid)
{
    const auto host = glimtest::holdFound(pid, QFileInfo(hostProgram()).fileName());
    if (!glimtest::waitUntil([&host] { return !host.running(); }, 2000))
        host.signal(SIGKILL);
}

} // namespace hooktest
