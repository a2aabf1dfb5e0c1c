#include "utilities/glimthread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QSet>

#include <mutex>

namespace {

QMutex& liveMutex()
{
    static QMutex m;
    return m;
}

QSet<GlimThread*>& live()
{
    static QSet<GlimThread*> s;
    return s;
}

void endAllAtAppExit()
{
    GlimThread::endAll();
}

} // namespace

GlimThread::GlimThread() : QThread(nullptr)
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(endAllAtAppExit); });
    QMutexLocker lock(&liveMutex());
    live().insert(this);
}

GlimThread::~GlimThread()
{
    {
        QMutexLocker lock(&liveMutex());
        live().remove(this);
    }
    quit();
    wait(QDeadlineTimer(QDeadlineTimer::Forever));
}

void GlimThread::endAll(int perThreadMs)
{
    QList<QPointer<QThread>> threads;
    {
        QMutexLocker lock(&liveMutex());
        for (GlimThread* t : std::as_const(live()))
            threads.append(QPointer<QThread>(t));
    }
    // Quitting runs the deletes already posted to the thread (a worker's deleteLater) before it finishes.
    for (const QPointer<QThread>& t : threads)
        if (t && t != QThread::currentThread())
            t->quit();
    for (const QPointer<QThread>& t : threads)
        if (t && t != QThread::currentThread())
            t->wait(QDeadlineTimer(perThreadMs));
}

int GlimThread::liveCount()
{
    QMutexLocker lock(&liveMutex());
    return int(live().size());
}
