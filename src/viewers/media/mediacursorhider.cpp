/*
 * Polls the global pointer position every 500 ms between start() and stop(), and blanks or
 * restores the widget's cursor by comparing it with the last one.
 */
#include "viewers/media/mediacursorhider.h"

#include <QCursor>
#include <QTimer>
#include <QWidget>

MediaCursorHider::MediaCursorHider(QWidget* widget) : QObject(widget), m_widget(widget), m_timer(new QTimer(this))
{
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &MediaCursorHider::onTick);
}

void MediaCursorHider::start()
{
    m_timer->start();
}

void MediaCursorHider::stop()
{
    m_timer->stop();
}

void MediaCursorHider::onTick()
{
    const QPoint pos = QCursor::pos();
    if (pos != m_lastPos) {
        m_idleTicks = 0;
        m_lastPos = pos;
        if (m_widget->cursor().shape() == Qt::BlankCursor)
            m_widget->setCursor(Qt::ArrowCursor);
    } else if (m_idleTicks < 6) {
        // Six still ticks are counted and the seventh blanks the cursor, so it vanishes 7 x 500 ms
        // = 3.5 s after the tick that last saw a move.
        ++m_idleTicks;
    } else if (m_widget->cursor().shape() != Qt::BlankCursor) {
        m_widget->setCursor(Qt::BlankCursor);
    }
}
