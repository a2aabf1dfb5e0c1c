/*
 * Wires three objects together by signals alone, so shutdown follows from destruction without
 * further calls.
 */
#include "utilities/startworkerthread.h"

#include "utilities/glimthread.h"

#include <QObject>

bool startWorkerThread(GlimThread* thread, QObject* owner, QObject* worker, bool start)
{
    // Direct, so the request runs at once in the destroying thread and needs no event loop.
    QObject::connect(owner, &QObject::destroyed, thread, &QThread::requestInterruption, Qt::DirectConnection);
    QObject::connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (start) {
        worker->moveToThread(thread);
        thread->start(QThread::InheritPriority);
    }
    return start;
}
