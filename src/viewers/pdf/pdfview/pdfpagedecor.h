#pragma once
// What a page view draws around and in place of its pages: the pages' soft drop shadows (their corners kept as
// images for the last size and colour), the dividers between pages of the gapless modes, and the checkered
// placeholder with the document glyph of a page not rendered yet.

#include "viewers/pdf/pdfview/pdflayout.h"

#include <QPixmap>

class QPainter;

class PdfPageDecor {
public:
    // A shadow thickness pixels wide around page; dpr sets the width of its solid bottom edge.
    void drawShadow(QPainter* painter, const QRectF& page, quint16 thickness, const ShadowParams& params,
                    const QColor& colour, double dpr);
    // A divider of style ("solid_divider", "dashed_divider", "wavy_divider") from x1 to x2 at y.
    static void drawDivider(QPainter* painter, double x1, double x2, double y, const QString& style, QColor colour,
                            double dpr);
    // The checker of a placeholder within the area being painted, with the glyph at glyphPx pixels (none at 0).
    static void drawChecker(QPainter* painter, const QRectF& rect, const QRectF& area, int glyphPx,
                            const QColor& glyphColour);

private:
    ShadowCornerCache m_corners;
};

QPixmap pdfCheckerTile(double s);
double painterScale(QPainter* painter);
