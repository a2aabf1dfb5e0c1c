#include "services/subtask.h"
#include "services/serviceslog.h"

#include "platform/childprocess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QSet>

#include <atomic>

namespace {

// Every task of the process: a helper it started must not outlive it, however the event loop ends. Tasks live on
// several threads, so the set is guarded and a task is ended by its pid rather than through its object.
struct LiveTasks {
    QMutex mutex;
    QSet<SubTask*> tasks;
    QPointer<QCoreApplication> watched;
};

LiveTasks& liveTasks()
{
    static LiveTasks live;
    return live;
}

std::atomic<bool> g_endingWithTheProgram{false};

void endLiveTasks()
{
    LiveTasks& live = liveTasks();
    QMutexLocker lock(&live.mutex);
    g_endingWithTheProgram.store(true);
    for (SubTask* task : std::as_const(live.tasks)) {
        const qint64 pid = task->processId();
        if (pid > 0) {
            qCDebug(lcProc) << "[proc]"
                            << "ending with the program" << task->program() << pid;
            glim::platform::killChildGroup(pid);
        }
    }
}

} // namespace

bool SubTask::endedWithTheProgram()
{
    return g_endingWithTheProgram.load();
}

SubTask::SubTask(const char* name, bool autoDelete, QObject* parent) : QProcess(parent), m_autoDelete(autoDelete)
{
    glim::platform::prepareChild(*this);
    const QString taskName = QString::fromUtf8(name);
    qCDebug(lcProc) << "[proc]" << this << taskName;
    {
        LiveTasks& live = liveTasks();
        QMutexLocker lock(&live.mutex);
        // One connection per application object, made by its first task.
        QCoreApplication* app = QCoreApplication::instance();
        if (app && live.watched != app) {
            live.watched = app;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &endLiveTasks, Qt::DirectConnection);
        }
        live.tasks.insert(this);
    }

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
    {
        LiveTasks& live = liveTasks();
        QMutexLocker lock(&live.mutex);
        live.tasks.remove(this);
    }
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
