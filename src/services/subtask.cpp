#include "services/subtask.h"
#include "services/serviceslog.h"

#include "platform/childprocess.h"

#include <QDebug>

bool SubTask::endedWithTheProgram()
{
    return glim::platform::applicationChildren().ended();
}

SubTask::SubTask(const char* name, bool autoDelete, QObject* parent) : QProcess(parent), m_autoDelete(autoDelete)
{
    glim::platform::prepareChild(*this);
    const QString taskName = QString::fromUtf8(name);
    qCDebug(lcProc) << "[proc]" << this << taskName;
    // Tasks live on several threads: the application's end kills each by its pid rather than through its object.
    m_enlisted = glim::platform::applicationChildren().enlist([this] {
        const qint64 pid = processId();
        if (pid > 0) {
            qCDebug(lcProc) << "[proc]"
                            << "ending with the program" << program() << pid;
            glim::platform::killChildGroup(pid);
        }
    });

    connect(this, &QProcess::started, this, [this, taskName] {
        qCDebug(lcProc) << "[proc]" << taskName << "started";
        m_timer.start();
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
    if (state() != QProcess::NotRunning)
        glim::platform::killChildGroup(processId());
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

void SubTask::endGroup()
{
    if (state() == QProcess::NotRunning)
        return;
    glim::platform::killChildGroup(processId());
    kill();
}

void SubTask::run()
{
    start();
}
