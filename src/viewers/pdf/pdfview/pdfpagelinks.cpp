/*
 * Tracks which pages had their links asked for and keeps the answers, which linkAt searches by
 * mapping link rectangles onto the drawn page.
 */
#include "viewers/pdf/pdfview/pdfpagelinks.h"

#include "viewers/pdf/pdfview/pdflayout.h"

bool PdfPageLinks::markRequested(int page)
{
    if (m_requested.contains(page))
        return false;
    m_requested.insert(page);
    return true;
}

void PdfPageLinks::store(int page, const QList<glim_pdf::PdfLink>& links)
{
    // Once answered, a page is no longer marked as requested; isKnown is what tells that its links
    // are here.
    m_requested.remove(page);
    m_links.insert(page, links);
}

glim_pdf::PdfLink PdfPageLinks::linkAt(int page, const QPointF& point, const QRectF& target, const QSizeF& base,
                                       int rotate) const
{
    const auto it = m_links.constFind(page);
    if (it == m_links.constEnd())
        return glim_pdf::PdfLink{};
    for (const glim_pdf::PdfLink& link : it.value()) {
        // Callers read kind 0 as no link, so such an entry must not hide a real link later in the
        // list.
        if (link.kind == 0)
            continue;
        if (mapPageRect(link.rect, target, base, rotate).contains(point))
            return link;
    }
    return glim_pdf::PdfLink{};
}

void PdfPageLinks::clear()
{
    m_links.clear();
    m_requested.clear();
}
