#pragma once
// Test helpers for message windows: a peer process with one window (build/tests/glimfake_msgpeer) and running a
// tool while this thread keeps serving its own windows.

#include "platform/core/messagewindow.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

namespace msgwintest {

// Starts glimfake_msgpeer (waitReady() waits for its window); stopped (stdin closed, then killed) when destroyed.
class Peer {
public:
    explicit Peer(const QString& cls, const QStringList& extra = {})
    {
        m_proc.setProgram(glimtest::testsDir() + "/glimfake_msgpeer");
        m_proc.setArguments(QStringList{"--class", cls} + extra);
        m_proc.start();
    }
    ~Peer() { stop(); }

    // Waits for the peer's window; false when it did not come up.
    bool waitReady()
    {
        if (m_handle != 0)
            return true;
        if (!m_proc.waitForStarted(20000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!m_out.contains('\n') && t.elapsed() < 20000 && m_proc.state() == QProcess::Running) {
            m_proc.waitForReadyRead(1000);
            m_out += m_proc.readAllStandardOutput();
        }
        const QList<QByteArray> first = m_out.split('\n').value(0).split(' ');
        if (first.value(0) == "ready")
            m_handle = first.value(1).toULongLong();
        return m_handle != 0;
    }

    glim::platform::WindowHandle handle() const { return m_handle; }
    qint64 pid() const { return m_proc.processId(); }
    QProcess& process() { return m_proc; }

    // How many messages the peer reported handling, once it reported at least `atLeast` (or 20 s passed). The peer
    // reports in order, so seeing the last one expected means every earlier one is in as well.
    int handledCount(int atLeast)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            m_out += m_proc.readAllStandardOutput();
            const int n = int(m_out.count("\nmsg "));
            if (n >= atLeast || t.elapsed() > 20000 || m_proc.state() != QProcess::Running)
                return n;
            m_proc.waitForReadyRead(200);
        }
    }

    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

private:
    QProcess m_proc;
    QByteArray m_out;
    glim::platform::WindowHandle m_handle = 0;
};

// Runs a program to its end while the Qt event loop (and so this thread's windows) keeps running.
inline bool runServing(QProcess& p, const QString& program, const QStringList& args, qint64* pid = nullptr,
                       int timeoutMs = 30000)
{
    p.start(program, args);
    if (!p.waitForStarted(20000))
        return false;
    if (pid)
        *pid = p.processId();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit;
}

} // namespace msgwintest
