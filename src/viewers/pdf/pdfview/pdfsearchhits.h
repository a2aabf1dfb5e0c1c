#pragma once
// The search hits shown over a viewport's pages, sorted by page, and the current one, drawn stronger and framed.

#include "viewers/pdf/pdfrecords.h"

#include <QList>

class QPainter;
class QRectF;
class QSizeF;

class PdfSearchHits {
public:
    const QList<glim_pdf::PdfSearchMatch>& matches() const { return m_matches; }
    int current() const { return m_current; }
    bool isEmpty() const { return m_matches.isEmpty(); }

    void set(const QList<glim_pdf::PdfSearchMatch>& matches) { m_matches = matches; }
    // False when index was current already.
    bool setCurrent(int index);
    // False when there was nothing to clear.
    bool clear();
    // The hits of page over its rectangle; base is the page's unscaled size, rotate its turn.
    void draw(QPainter* painter, const QRectF& rect, int page, const QSizeF& base, int rotate) const;

private:
    QList<glim_pdf::PdfSearchMatch> m_matches;
    int m_current = -1;
};
