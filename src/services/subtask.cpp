#include "services/subtask.h"

#include <QDebug>

SubTask::SubTask(const char* name, bool autoDelete, QObject* parent) : QProcess(parent), m_autoDelete(autoDelete)
{
    const QString taskName = QString::fromUtf8(name);
    qDebug() << "[proc]" << this << taskName;

    connect(this, &QProcess::started, this, [this, taskName] {
        qDebug() << "[proc]" << taskName << "started";
        m_timer.start();
    });
    connect(this, &QProcess::finished, this, [this, taskName](int exitCode, QProcess::ExitStatus status) {
        const qint64 ms = m_timer.isValid() ? m_timer.restart() : -1;
        qDebug() << "[proc]" << taskName << "finished with" << exitCode << status << ms << "ms";
        if (m_autoDelete)
            deleteLater();
    });
    // A program that never starts emits no finished signal; a self-deleting task must not stay behind for ever.
    connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && m_autoDelete)
            deleteLater();
    });
    // No context object: the handler must still run while the base is being destroyed.
    connect(this, &QObject::destroyed, [taskName] { qDebug() << "[proc]" << taskName << "destroyed"; });
}

SubTask::~SubTask()
{
    const qint64 ms = m_timer.isValid() ? m_timer.elapsed() : -1;
    qDebug() << "[proc]"
             << "~" << this << ms << "ms";
}

void SubTask::run()
{
    start();
}
