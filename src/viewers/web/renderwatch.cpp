/*
 * Samples the processor time of a page's renderer on a timer while a load runs, and gives the load
 * up when the time used since the first sample passes the limit. start() begins a round; the end
 * of the load, stop() or the signal ends it.
 */
#include "viewers/web/renderwatch.h"

#include "platform/core/processes.h"
#include "viewers/web/weblog.h"

#include <QWebEnginePage>

namespace {
constexpr int kCheckEveryMs = 250;
} // namespace

RenderLoadWatch::RenderLoadWatch(QWebEnginePage* page, int limitMs, QObject* parent)
    : QObject(parent), m_page(page), m_limitMs(limitMs)
{
    m_timer.setInterval(kCheckEveryMs);
    connect(&m_timer, &QTimer::timeout, this, &RenderLoadWatch::check);
    connect(page, &QWebEnginePage::loadFinished, this, &RenderLoadWatch::stop);
}

void RenderLoadWatch::start()
{
    // No valid pid is zero, so the first check takes a fresh base and does not count time spent on
    // an earlier load.
    m_pid = 0;
    m_timer.start();
}

void RenderLoadWatch::stop()
{
    m_timer.stop();
}

void RenderLoadWatch::check()
{
    const qint64 pid = m_page->renderProcessPid();
    glim::platform::ProcessCounts counts;
    // Read only, never signalled: a pid may be reused, so the process is known by its start time too.
    if (pid <= 0 || !glim::platform::processCounts(pid_t(pid), &counts)) {
        m_pid = 0;
        return;
    }
    if (pid != m_pid || counts.startTime != m_startTime) {
        m_pid = pid;
        m_startTime = counts.startTime;
        m_baseMs = counts.cpuMs;
        return;
    }
    // With a base of 1200 ms and a limit of 20000, a reading of 21200 goes on and 21201 ends the
    // watch.
    const double used = counts.cpuMs - m_baseMs;
    if (used <= m_limitMs)
        return;
    // Stopped before the signal goes out, so a slot may call start() again without having it
    // undone here.
    stop();
    qCWarning(lcWeb) << "page load given up: its renderer" << pid << "used" << qint64(used) << "ms of processor time";
    emit sigTooCostly(used);
}
