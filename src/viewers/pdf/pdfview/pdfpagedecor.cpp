/*
 * Paints what surrounds a page or stands in for it: shadow, dividers and the checkered
 * placeholder. drawShadow takes its eight pieces from pageShadowRects, fills the four strips with
 * gradients and the four corners with images from m_corners; both need the same fade factors and
 * solid share, or seams show where they meet. The checker tile is shared through QPixmapCache. The
 * divider and checker calls restore the painter state they change.
 */
#include "viewers/pdf/pdfview/pdfpagedecor.h"

#include "uikit/themes/apptheme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace {

int roundAway(double v)
{
    return int(std::lround(v));
}

QSize roundSize(const QSizeF& s)
{
    return QSize(roundAway(s.width()), roundAway(s.height()));
}

void addStops(QLinearGradient& g, const QColor& base, int alpha, double t0, double t1)
{
    // The same factors as in shadowFalloff, a quarter of the range apart: from 0 to 0.6 the stops
    // fall at 0, 0.15, 0.3, 0.45 and 0.6. The last one is transparent, and so is the rest of the
    // strip beyond it.
    static constexpr double factors[5] = {1, 0.44, 0.14, 0.03, 0};
    for (int i = 0; i < 5; ++i) {
        QColor c = base;
        c.setAlpha(int(alpha * factors[i]));
        g.setColorAt(std::clamp(t0 + i * 0.25 * (t1 - t0), 0.0, 1.0), c);
    }
}

} // namespace

void PdfPageDecor::drawShadow(QPainter* painter, const QRectF& page, quint16 thickness, const ShadowParams& params,
                              const QColor& c, double dpr)
{
    if (thickness == 0)
        return;
    const double s = thickness;
    const auto pieces = pageShadowRects(page, s);

    // The gradient starts at the page edge and runs outwards, so the left and top ones go against
    // the axis.
    QLinearGradient left(pieces[0].right(), pieces[0].top(), pieces[0].left(), pieces[0].top());
    addStops(left, c, params.sideAlpha, 0, 1);
    painter->fillRect(pieces[0], left);

    QLinearGradient right(pieces[1].left(), pieces[1].top(), pieces[1].right(), pieces[1].top());
    addStops(right, c, params.sideAlpha, 0, 1);
    painter->fillRect(pieces[1], right);

    QLinearGradient top(pieces[2].left(), pieces[2].bottom(), pieces[2].left(), pieces[2].top());
    addStops(top, c, params.topAlpha, 0, params.topReach);
    painter->fillRect(pieces[2], top);

    // The bottom shadow keeps its full alpha over this share of the strip, at most a quarter:
    // thickness 8 and dpr 1 give 0.125. The corners below get the same value.
    const double solid = std::clamp(dpr / s, 0.0, 0.25);
    QLinearGradient bottom(page.left(), page.bottom(), page.left(), page.bottom() + s);
    QColor first = c;
    first.setAlpha(params.bottomAlpha);
    bottom.setColorAt(0, first);
    addStops(bottom, c, params.bottomAlpha, solid, 1);
    painter->fillRect(pieces[3], bottom);

    // Pieces 4 to 7 and corner indexes 0 to 3 follow the same order.
    for (quint8 k = 0; k < 4; ++k)
        painter->drawImage(pieces[4 + k].topLeft(), m_corners.corner(k, thickness, solid, c, params));
}

void PdfPageDecor::drawDivider(QPainter* painter, double x1, double x2, double y, const QString& style, QColor colour,
                               double dpr)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (style == QLatin1String("solid_divider")) {
        colour.setAlpha(100);
        QPen pen(colour, 1.0);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawLine(QPointF(x1, y), QPointF(x2, y));
    } else if (style == QLatin1String("dashed_divider")) {
        colour.setAlpha(140);
        QPen pen(colour, 1.2);
        pen.setCapStyle(Qt::RoundCap);
        // Dash lengths count in pen widths, so 0.1 and 4.0 mean 0.12 drawn and 4.8 skipped; the
        // round caps turn such short dashes into dots.
        pen.setDashPattern({0.1, 4.0});
        painter->setPen(pen);
        painter->drawLine(QPointF(x1, y), QPointF(x2, y));
    } else if (style == QLatin1String("wavy_divider")) {
        colour.setAlpha(120);
        QPen pen(colour, std::max(1.0, dpr));
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const double amp = 1.2 * dpr;
        const double wave = 14 * dpr;
        const double span = x2 - x1;
        // A whole number of waves is fitted so that the line ends at x2: a span of 100 at dpr 1
        // gives 100 / 14 = 7.14, hence 7 waves of about 14.29 each.
        const int n = std::max(1, roundAway(span / wave));
        const double seg = span / n;
        QPainterPath path(QPointF(x1, y));
        for (int i = 0; i < n; ++i) {
            const double xa = x1 + i * seg;
            const double xb = xa + seg;
            const double mid = xa + seg / 2;
            const double d = (i % 2 == 0) ? -amp : amp;
            path.cubicTo(QPointF(xa + seg / 4, y + d), QPointF(xa + seg / 4, y + d), QPointF(mid, y + d / 2));
            path.cubicTo(QPointF(mid + seg / 4, y), QPointF(mid + seg / 4, y), QPointF(xb, y));
        }
        painter->drawPath(path);
    }
    painter->restore();
}

void PdfPageDecor::drawChecker(QPainter* painter, const QRectF& rect, const QRectF& area, int glyphPx,
                               const QColor& glyphColour)
{
    const QSize size = roundSize(rect.size());
    if (size.isEmpty())
        return;
    // Only the part this paint shows: a page can be far larger than any window, and nothing page-sized is made here.
    const QRectF shown = QRectF(rect.topLeft(), QSizeF(size)).intersected(area);
    if (shown.isEmpty())
        return;
    painter->save();
    painter->setClipRect(shown, Qt::IntersectClip);
    painter->setOpacity(painter->opacity() * 0.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(pdfCheckerTile(1.0)));
    // Ties the pattern to the page's corner, so it does not shift against the page when another
    // part of it is shown.
    painter->setBrushOrigin(rect.topLeft());
    painter->drawRect(shown);
    if (glyphPx != 0) {
        // Doubling undoes the halving above, so the glyph is drawn at the caller's own opacity.
        painter->setOpacity(painter->opacity() * 2.0);
        painter->setPen(glyphColour);
        painter->setFont(app_theme::iconFont(glyphPx));
        painter->drawText(QRectF(rect.topLeft(), QSizeF(size)), Qt::AlignCenter, QString(app_theme::iconChar(0xF1C1)));
    }
    painter->restore();
}

QPixmap pdfCheckerTile(double s)
{
    const int cell = std::max(2, roundAway(8 * s));
    const int tile = 2 * cell;
    // Keyed by the rounded cell and not by the scale, so 1.25 and 1.3 share the tile with 10-pixel
    // cells.
    const QString key = QStringLiteral("glim.pdf.checker.%1").arg(cell);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = QPixmap(tile, tile);
    pm.fill(QColor(255, 255, 255, 0));
    {
        // The inner block ends the painter before the pixmap is cached and returned.
        QPainter p(&pm);
        p.fillRect(QRect(0, 0, tile, tile), QColor(255, 255, 255, 96));
        p.fillRect(QRect(0, 0, cell, cell), QColor(0, 0, 0, 36));
        p.fillRect(QRect(cell, cell, cell, cell), QColor(0, 0, 0, 36));
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

double painterScale(QPainter* painter)
{
    if (!painter)
        return 1.0;
    const QTransform t = painter->worldTransform();
    // Under a quarter turn at scale 2, m11 is 0 and m21 carries the 2, so both are combined. The
    // result does not go below 1, even for a painter that shrinks.
    const double sx = std::hypot(t.m11(), t.m21());
    const double sy = std::hypot(t.m22(), t.m12());
    return std::max(1.0, std::max(sx, sy));
}
