#include "services/subtask.h"
#include "services/serviceslog.h"

#include "platform/childprocess.h"

#include <QDebug>

#include <csignal>

bool SubTask::endedWithTheProgram()
{
    return glim::platform::applicationChildren().ended();
}

SubTask::SubTask(const char* name, bool autoDelete, QObject* parent) : QProcess(parent), m_autoDelete(autoDelete)
{
    glim::platform::prepareChild(*this);
    const QString taskName = QString::fromUtf8(name);
    qCDebug(lcProc) << "[proc]" << this << taskName;
    // Tasks live on several threads: the application's end kills each through the descriptor opened at its start,
    // never by a pid read from another thread, which may have been reaped and taken again.
    m_enlisted = glim::platform::applicationChildren().enlist([this] {
        std::lock_guard lock(m_heldLock);
        if (m_held.running()) {
            qCDebug(lcProc) << "[proc]"
                            << "ending with the program" << program() << m_held.pid();
            m_held.signalGroupFromAnyThread(SIGKILL);
        }
    });

    connect(this, &QProcess::started, this, [this, taskName] {
        qCDebug(lcProc) << "[proc]" << taskName << "started";
        m_timer.start();
        // On its own thread before its end is handled: not reaped yet.
        std::lock_guard lock(m_heldLock);
        m_held = glim::platform::HeldProcess::child(pid_t(processId()));
    });
    connect(this, &QProcess::finished, this, [this, taskName](int exitCode, QProcess::ExitStatus status) {
        const qint64 ms = m_timer.isValid() ? m_timer.restart() : -1;
        if (m_ended)
            qCDebug(lcProc) << "[proc]" << taskName << "ended on request after" << ms << "ms";
        else if (endedWithTheProgram())
            qCDebug(lcProc) << "[proc]" << taskName << "ended with the program after" << ms << "ms";
        else
            qCDebug(lcProc) << "[proc]" << taskName << "finished with" << exitCode << status << ms << "ms";
        if (m_autoDelete)
            deleteLater();
    });
    // A program that never starts emits no finished signal; a self-deleting task must not stay behind for ever.
    connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && m_autoDelete)
            deleteLater();
    });
    // No context object: the handler must still run while the base is being destroyed.
    connect(this, &QObject::destroyed, [taskName] { qCDebug(lcProc) << "[proc]" << taskName << "destroyed"; });
}

SubTask::~SubTask()
{
    // The base kills the program alone and waits for it: what it started goes first.
    killGroupHere();
    glim::platform::applicationChildren().withdraw(m_enlisted);
    const qint64 ms = m_timer.isValid() ? m_timer.elapsed() : -1;
    qCDebug(lcProc) << "[proc]"
                    << "~" << this << ms << "ms";
}

void SubTask::end()
{
    if (state() == QProcess::NotRunning)
        return;
    m_ended = true;
    endGroup();
}

void SubTask::setLimits(const glim::platform::ChildLimits& limits)
{
    glim::platform::prepareChild(*this, limits);
}

void SubTask::killGroupHere()
{
    // Qt reaps the program before it tells of its end (its last output, the crash) and clears the pid only after:
    // a pid is signalled only once it is seen to be an unreaped child.
    if (state() != QProcess::NotRunning)
        glim::platform::killChildGroup(processId());
}

void SubTask::endGroup()
{
    killGroupHere();
}

void SubTask::run()
{
    start();
}
