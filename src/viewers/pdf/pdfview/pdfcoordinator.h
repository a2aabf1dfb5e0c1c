#pragma once
// Owns the PDF viewer's render worker and its thread: starts them, tells when the worker is ready, and on
// destruction stops the thread and has the worker deleted on it, without waiting for a running render.

#include <QLatin1String>
#include <QObject>
#include <QPointer>

class PDFWorker;

class PDFCoordinator : public QObject {
    Q_OBJECT
public:
    PDFCoordinator(QLatin1String logTag, QObject* parent);
    ~PDFCoordinator() override;

    PDFWorker* worker() const { return m_worker; }
    // Once, after the owner has made its connections to the worker.
    void start();
    void stop();

signals:
    void sigWorkerReady();

private:
    // Connected only in start: the thread object's context makes the interruption request safe at any time.
    Q_SIGNAL void sigStopRequested();

    QPointer<PDFWorker> m_worker;
};
