#pragma once

// Merges a burst of preview requests into one: every start() restarts a 0 ms single-shot timer, so sigRequested
// comes once, on a later turn of the event loop, after the last start() of the burst.

#include <QObject>
#include <QTimer>

class PreviewDebouncer : public QObject {
    Q_OBJECT

public:
    explicit PreviewDebouncer(QObject* parent = nullptr);
    ~PreviewDebouncer() override;

    void start();

signals:
    void sigRequested();

private:
    QTimer timer;
};
