#include "windows/chromecontroller.h"

#include "windows/controlbar.h"

#include <QCursor>
#include <QWidget>

namespace {

constexpr int kPollMs = 250;

void showRaised(QWidget* w)
{
    if (w->isHidden()) {
        w->show();
        w->raise();
    }
}

} // namespace

ChromeController::ChromeController(const Parts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ChromeController::poll);
}

ChromeController::Zone ChromeController::zoneAt(const QPoint& pos, const QRect& owner, const QSize& areaSize,
                                                int barHeight, int titleHeight)
{
    const int band = int(barHeight * 0.5);
    const QRect topZone(owner.topLeft(), QSize(areaSize.width(), titleHeight + band));
    const QRect bottomZone(QPoint(owner.left(), owner.top() + areaSize.height() - barHeight - band),
                           QSize(areaSize.width(), barHeight + band));
    if (topZone.contains(pos))
        return Zone::TitleBar;
    if (bottomZone.contains(pos))
        return Zone::ControlBar;
    return Zone::None;
}

void ChromeController::show()
{
    m_timer.stop();
    m_parts.controlBar->show();
    m_parts.controlBar->raise();
    m_parts.controlBar->updatePosition();
    m_parts.titleBar->show();
    m_parts.titleBar->raise();
}

void ChromeController::hide()
{
    m_parts.titleBar->hide();
    m_parts.controlBar->hide();
}

void ChromeController::apply()
{
    if (isConstant()) {
        show();
        return;
    }
    QTimer::singleShot(0, this, [this] { m_timer.start(); });
}

void ChromeController::poll()
{
    if (isConstant() || (m_pollAllowed && !m_pollAllowed()))
        return;
    const QRect owner = m_ownerRect ? m_ownerRect() : QRect();
    if (!owner.isValid())
        return;
    const QPoint pos = m_cursorPos ? m_cursorPos() : QCursor::pos();
    const Zone zone =
        zoneAt(pos, owner, m_parts.viewerArea->size(), m_parts.controlBar->barHeight(), m_parts.titleBar->height());
    if (zone == Zone::TitleBar) {
        showRaised(m_parts.titleBar);
        return;
    }
    if (zone == Zone::ControlBar) {
        showRaised(m_parts.controlBar);
        return;
    }
    if (m_parts.titleBar->isVisible())
        m_parts.titleBar->hide();
    if (m_parts.controlBar->isVisible())
        m_parts.controlBar->hide();
}
