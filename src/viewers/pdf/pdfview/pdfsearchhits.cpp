/*
 * Keeps the search matches with the index of the current one, and paints those of a single page at
 * a time. Setting and clearing report whether anything changed.
 */
#include "viewers/pdf/pdfview/pdfsearchhits.h"

#include "viewers/pdf/pdfview/pdflayout.h"

#include <QPainter>

#include <algorithm>

bool PdfSearchHits::setCurrent(int index)
{
    if (index == m_current)
        return false;
    m_current = index;
    return true;
}

bool PdfSearchHits::clear()
{
    if (m_matches.isEmpty() && m_current == -1)
        return false;
    m_matches.clear();
    m_current = -1;
    return true;
}

void PdfSearchHits::draw(QPainter* painter, const QRectF& rect, int page, const QSizeF& base, int rotate) const
{
    if (m_matches.isEmpty())
        return;
    // The binary search relies on the list being sorted by page, which set does not ensure. With
    // matches on pages 1, 3, 3, 5 and page 3, it starts at index 1 and the loop ends at index 3.
    auto it = std::lower_bound(m_matches.cbegin(), m_matches.cend(), page,
                               [](const glim_pdf::PdfSearchMatch& m, int p) { return m.page < p; });
    if (it == m_matches.cend() || it->page != page)
        return;
    if (base.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen currentPen(QColor(230, 90, 0, 220), 1.0);
    // A cosmetic pen keeps the frame one pixel wide under a scaled painter.
    currentPen.setCosmetic(true);
    for (; it != m_matches.cend() && it->page == page; ++it) {
        // The current index counts through the whole list, not within the page.
        const bool current = int(it - m_matches.cbegin()) == m_current;
        for (const QRectF& r : it->rects) {
            const QRectF target = mapPageRect(r, rect, base, rotate);
            if (current) {
                painter->fillRect(target, QColor(255, 140, 0, 180));
                painter->setPen(currentPen);
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(target);
            } else {
                painter->fillRect(target, QColor(255, 255, 0, 102));
            }
        }
    }
    painter->restore();
}
