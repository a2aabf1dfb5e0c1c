#include "windows/afterpaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

AfterPaint::AfterPaint(QWidget* window, std::function<void()> job, int fallbackMs, QObject* parent)
    : QObject(parent), m_window(window), m_job(std::move(job))
{
    m_fallback.setSingleShot(true);
    connect(&m_fallback, &QTimer::timeout, this, &AfterPaint::run);
    m_fallback.start(fallbackMs);
}

AfterPaint::~AfterPaint()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void AfterPaint::watch()
{
    if (m_watching || !m_job || !QCoreApplication::instance())
        return;
    m_watching = true;
    // Paint events go to the widgets of the window, not to the window alone.
    QCoreApplication::instance()->installEventFilter(this);
}

bool AfterPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_watching && watched->isWidgetType() && m_window &&
        static_cast<QWidget*>(watched)->window() == m_window->window()) {
        m_watching = false;
        QCoreApplication::instance()->removeEventFilter(this);
        // Queued twice: the frame is flushed to the screen, and what the painting widgets queued after this first
        // one has run, before the work starts.
        QMetaObject::invokeMethod(
            this, [this] { QMetaObject::invokeMethod(this, &AfterPaint::run, Qt::QueuedConnection); },
            Qt::QueuedConnection);
    }
    return false;
}

void AfterPaint::run()
{
    if (!m_job)
        return;
    m_fallback.stop();
    if (m_watching) {
        m_watching = false;
        QCoreApplication::instance()->removeEventFilter(this);
    }
    const std::function<void()> job = std::exchange(m_job, nullptr);
    job();
}
