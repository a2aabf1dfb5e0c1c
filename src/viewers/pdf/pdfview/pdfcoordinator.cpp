/*
 * Ties a worker to a thread and passes the stop and ready signals between them. The constructor
 * only makes the worker, so its owner can connect to it before start builds the thread; stop asks
 * for interruption and returns without waiting.
 */
#include "viewers/pdf/pdfview/pdfcoordinator.h"

#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "viewers/pdf/pdflog.h"
#include "viewers/pdf/pdfview/pdfworker.h"

#include <QThread>

// The worker gets no parent, because Qt refuses to move an object that has one to another thread.
PDFCoordinator::PDFCoordinator(QLatin1String logTag, QObject* parent)
    : QObject(parent), m_worker(new PDFWorker(logTag, nullptr))
{
    qCDebug(lcPdf) << "[pdf]"
                   << "[coordinator]" << this;
}

PDFCoordinator::~PDFCoordinator()
{
    qCDebug(lcPdf) << "[pdf]"
                   << "[coordinator]"
                   << "~" << this;
    stop();
    if (m_worker)
        m_worker->deleteLater();
    m_worker.clear();
}

void PDFCoordinator::start()
{
    auto* thread = new GlimThread;
    connect(this, &PDFCoordinator::sigStopRequested, thread, [thread] {
        qCDebug(lcPdf) << "[pdf]"
                       << "[coordinator]"
                       << "sigStopRequested, requestInterruption" << QThread::currentThreadId() << thread;
        thread->requestInterruption();
    });
    connect(m_worker, &PDFWorker::sigPrepared, this, [this] {
        qCDebug(lcPdf) << "[pdf]"
                       << "[coordinator]"
                       << "prepared";
        emit sigWorkerReady();
    });
    // Connected before the thread is started; otherwise the signal could be missed and prepare
    // would not run.
    connect(thread, &QThread::started, m_worker, &PDFWorker::prepare);
    startWorkerThread(thread, this, m_worker, true);
}

void PDFCoordinator::stop()
{
    if (!m_worker)
        return;
    qCDebug(lcPdf) << "[pdf]"
                   << "[coordinator]"
                   << "stopping...";
    emit sigStopRequested();
}
