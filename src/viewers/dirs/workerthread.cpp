/*
 * Ties owner, worker and thread together by signal connections, all made before start() so that an
 * early finish is not missed.
 */
#include "viewers/dirs/workerthread.h"

#include "utilities/glimthread.h"

namespace glim_dirs {

void startWorkerThread(GlimThread* thread, QObject* owner, QObject* worker, bool start)
{
    // Runs in the destroying thread, without waiting for an event loop.
    QObject::connect(
        owner, &QObject::destroyed, thread, [thread] { thread->requestInterruption(); }, Qt::DirectConnection);
    QObject::connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (start) {
        worker->moveToThread(thread);
        thread->start(QThread::InheritPriority);
    }
}

} // namespace glim_dirs
