#include "windows/painthold.h"

#include "windows/wndlog.h"

#include <QDebug>
#include <QWidget>

PaintHold::PaintHold(QWidget* window, int maxHoldMs, QObject* parent) : QObject(parent), m_window(window)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(maxHoldMs);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        qCDebug(lcWnd) << "[shell]"
                       << "load still running, painting after" << m_limit.interval() << "ms";
        release();
    });
}

// The window is left as it is: the hold goes with its shell, which goes with the window itself, possibly while that
// is being destroyed.
PaintHold::~PaintHold() = default;

void PaintHold::hold()
{
    if (m_held || !m_window || m_window->isVisible() || !m_window->updatesEnabled())
        return;
    m_held = true;
    m_window->setUpdatesEnabled(false);
    m_limit.start();
}

void PaintHold::release()
{
    if (!m_held)
        return;
    m_held = false;
    m_limit.stop();
    // Turning updates on again schedules one paint of the whole window.
    if (m_window)
        m_window->setUpdatesEnabled(true);
    if (m_onRelease)
        m_onRelease();
}
