/*
 * Paints a column of right-aligned line numbers for the row range last given to setRange, with
 * font, colour, margin and row height from the base class; it draws none while there is no panel
 * or line numbers are switched off.
 */
#include "viewers/text/ChunkView/chunksidebar.h"

#include "viewers/text/textviewpanelbase.h"

#include <QPaintEvent>
#include <QPainter>

ChunkSidebar::ChunkSidebar(TextViewPanelBase* panel) : TextSidebarBase(panel) {}

void ChunkSidebar::setRange(qint64 firstLine, qint64 endLine, qint16 firstLineTop)
{
    m_firstLine = firstLine;
    m_endLine = endLine;
    m_firstLineTop = firstLineTop;
    update();
}

void ChunkSidebar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), backgroundColor());
    if (!panel() || !panel()->lineNumVisible())
        return;
    painter.setPen(numberColor());
    painter.setFont(numberFont());
    const int h = int(lineHeight());
    const double m = marginWidth();
    const int w = int(width() - m);
    int y = m_firstLineTop;
    for (qint64 i = m_firstLine; i < m_endLine; ++i) {
        // Line indexes count from 0, the printed numbers from 1: index 41 prints 42.
        painter.drawText(QRect(0, y, w, h), Qt::AlignRight | Qt::AlignVCenter, QString::number(i + 1));
        y += h;
    }
}
