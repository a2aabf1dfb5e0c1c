#pragma once
// A page's load, watched by the processor time its renderer spends on it: the engine lays out whatever a file holds
// (a hundred thousand nested elements take it minutes), and no setting of its own bounds that.

#include <QObject>
#include <QTimer>

#include <cstdint>

class QWebEnginePage;

class RenderLoadWatch : public QObject {
    Q_OBJECT
public:
    // The renderer's processor time a load may take before it is given up: many times what the largest real pages
    // take, and counted as the renderer runs, so a machine others load too gives a page as long.
    static constexpr int kDefaultLimitMs = 20000;

    RenderLoadWatch(QWebEnginePage* page, int limitMs, QObject* parent = nullptr);

    // From the start of a load to its end (or stop()); a new renderer is counted from when it is first seen.
    void start();
    void stop();
    int limitMs() const { return m_limitMs; }

signals:
    // Once, when the load has taken the renderer more than the limit; the watch has stopped.
    void sigTooCostly(double usedMs);

private:
    void check();

    QWebEnginePage* m_page;
    int m_limitMs;
    QTimer m_timer;
    qint64 m_pid = 0;
    std::uint64_t m_startTime = 0;
    double m_baseMs = 0;
};
