#pragma once
// The link areas of a viewport's pages: asked from the renderer the first time the pointer is over a page (once a
// render generation), kept until the document's pages change.

#include "viewers/pdf/pdfrecords.h"

#include <QHash>
#include <QList>
#include <QSet>

class PdfPageLinks {
public:
    bool isKnown(int page) const { return m_links.contains(page); }
    // True the first time a page is asked for since the requests were last forgotten.
    bool markRequested(int page);
    void store(int page, const QList<glim_pdf::PdfLink>& links);
    // The link under point on a page drawn at target, of unscaled size base, turned by rotate; empty when none.
    glim_pdf::PdfLink linkAt(int page, const QPointF& point, const QRectF& target, const QSizeF& base,
                             int rotate) const;
    // A new generation asks again; the links already known stay.
    void forgetRequests() { m_requested.clear(); }
    void clear();

private:
    QHash<int, QList<glim_pdf::PdfLink>> m_links;
    QSet<int> m_requested;
};
