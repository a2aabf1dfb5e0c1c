/*
 * Computes where pages go and how their shadows fade, without drawing on screen. layoutPages first
 * stacks the rows to learn the widest one, then centres each row and places its pages; mapPageRect
 * carries rectangles in page units onto a target such as a placed page. For the shadow, the border
 * around a page is split into eight pieces. shadowFalloff gives the fade, shadowCornerAlpha
 * combines it in two directions, makeShadowCorner writes it into an image, and ShadowCornerCache
 * keeps four flipped copies until a parameter changes.
 */
#include "viewers/pdf/pdfview/pdflayout.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

bool isQuarterTurn(int rotate)
{
    return rotate == 90 || rotate == 270;
}

PageLayout layoutPages(const QList<QSize>& sizes, double spacing, int rotate, int pagesPerRow, bool pairFromFirst)
{
    PageLayout layout;
    const int cols = std::max(1, pagesPerRow);
    const bool quarter = isQuarterTurn(rotate);
    const int n = int(sizes.size());
    if (n <= 0) {
        layout.contentSize = QSizeF(2 * spacing, spacing);
        return layout;
    }

    double y = spacing;
    double widest = 0;
    for (int i = 0; i < n;) {
        // Without pairFromFirst the first row holds page 0 alone, like a book cover. Five pages in
        // two columns then give the rows 0, 1-2 and 3-4; with it they give 0-1, 2-3 and 4.
        const int k = (layout.rows.isEmpty() && !pairFromFirst) ? 1 : std::min(cols, n - i);
        double maxW = 0;
        double maxH = 0;
        for (int j = i; j < i + k; ++j) {
            maxW = std::max(maxW, double(sizes[j].width()));
            maxH = std::max(maxH, double(sizes[j].height()));
        }
        PageRow row;
        row.top = y;
        // A short row is as wide (or, turned, as tall) as a full one, so spreads stay aligned.
        if (quarter) {
            row.width = maxW;
            row.height = cols * maxH + (cols - 1) * spacing;
        } else {
            row.width = cols * maxW + (cols - 1) * spacing;
            row.height = maxH;
        }
        layout.rows.append(row);
        widest = std::max(widest, row.width);
        y += row.height + spacing;
        i += k;
    }
    layout.contentSize = QSizeF(widest + 2 * spacing, y);

    layout.placements.reserve(n);
    for (int r = 0; r < layout.rows.size(); ++r) {
        const PageRow& row = layout.rows[r];
        const double offset = (widest - row.width) / 2 + spacing;
        const bool loneFirst = (r == 0 && !pairFromFirst);
        // A lone first page takes the last slot, so in two columns it sits on the right.
        const int firstSlot = loneFirst ? cols - 1 : 0;
        // This must reproduce the row split of the first loop: with a lone first page and two
        // columns, row 2 starts at page (2 - 1) * 2 + 1 = 3.
        const int firstPage = pairFromFirst ? r * cols : (r == 0 ? 0 : (r - 1) * cols + 1);
        const int count = loneFirst ? 1 : std::min(cols, n - firstPage);
        // Undoes the row size formula and so gets back the largest page extent of the row; smaller
        // pages are centred in a cell of that size.
        const double cell =
            quarter ? (row.height - (cols - 1) * spacing) / cols : (row.width - (cols - 1) * spacing) / cols;
        for (int j = 0; j < count; ++j) {
            const int slot = firstSlot + j;
            const QSize& sz = sizes[firstPage + j];
            const double w = sz.width();
            const double h = sz.height();
            double left;
            double top;
            if (quarter) {
                left = offset + (row.width - w) / 2;
                top = row.top + slot * (cell + spacing) + (cell - h) / 2;
            } else {
                left = offset + slot * (cell + spacing) + (cell - w) / 2;
                top = row.top + (row.height - h) / 2;
            }
            layout.placements.append(PagePlacement{firstPage + j, r, QRectF(left, top, w, h)});
        }
    }
    return layout;
}

double fitScale(double available, int count, double spacing, double pageExtent, double dpr)
{
    if (count <= 0 || pageExtent <= 0 || dpr <= 0)
        return -1.0;
    // With 1000 available, two pages of 600, spacing 10 and dpr 2, the room is 1000 - 30 - 4 = 966
    // and the zoom 966 / 2400 = 0.4025.
    const double room = available - (count + 1) * spacing - 2 * dpr;
    if (room <= 0)
        return -1.0;
    return room / (count * pageExtent * dpr);
}

QRectF mapPageRect(const QRectF& area, const QRectF& target, const QSizeF& pageSize, int rotate)
{
    if (area.isEmpty() || target.isEmpty() || pageSize.isEmpty())
        return QRectF();
    // The edges become fractions of the unturned page, are turned as fractions and are scaled to
    // the target last. At 90, an area from 0 to 0.25 across and 0 to 0.1 down becomes 0.9 to 1
    // across and 0 to 0.25 down, so the top left corner lands at the top right.
    const double l = area.left() / pageSize.width();
    const double t = area.top() / pageSize.height();
    const double r = (area.left() + area.width()) / pageSize.width();
    const double b = (area.top() + area.height()) / pageSize.height();
    double L = l, T = t, R = r, B = b;
    switch (rotate) {
    case 90:
        L = 1 - b, T = l, R = 1 - t, B = r;
        break;
    case 180:
        L = 1 - r, T = 1 - b, R = 1 - l, B = 1 - t;
        break;
    case 270:
        L = t, T = 1 - r, R = b, B = 1 - l;
        break;
    default:
        break;
    }
    return QRectF(target.left() + L * target.width(), target.top() + T * target.height(), (R - L) * target.width(),
                  (B - T) * target.height());
}

int pageShadowSize(double value)
{
    if (value <= 0)
        return 0;
    return int(value / 2);
}

std::array<QRectF, 8> pageShadowRects(const QRectF& page, double s)
{
    const double x = page.x(), y = page.y(), w = page.width(), h = page.height();
    const double right = x + w, bottom = y + h;
    return {QRectF(x - s, y, s, h),      QRectF(right, y, s, h),     QRectF(x, y - s, w, s),
            QRectF(x, bottom, w, s),     QRectF(x - s, y - s, s, s), QRectF(right, y - s, s, s),
            QRectF(x - s, bottom, s, s), QRectF(right, bottom, s, s)};
}

double shadowFalloff(double t, double start, double end)
{
    if (start >= end)
        return t < end ? 1.0 : 0.0;
    if (t <= start)
        return 1.0;
    if (t >= end)
        return 0.0;
    static constexpr double knots[5] = {0, 0.25, 0.5, 0.75, 1};
    static constexpr double factors[5] = {1, 0.44, 0.14, 0.03, 0};
    // For u = 0.3 the segment from 0.25 to 0.5 is used: f is 0.2 and the result 0.44 - 0.3 * 0.2 =
    // 0.38.
    const double u = (t - start) / (end - start);
    for (int i = 1; i < 5; ++i) {
        if (knots[i] >= u) {
            const double f = (u - knots[i - 1]) / (knots[i] - knots[i - 1]);
            return factors[i - 1] + (factors[i] - factors[i - 1]) * f;
        }
    }
    return 0.0;
}

quint8 shadowCornerAlpha(int x, int y, int size, quint8 edgeAlpha, quint8 sideAlpha, double start, double end)
{
    if (size <= 0)
        return 0;
    const double fx = shadowFalloff((x + 0.5) / size, 0, 1);
    const double fy = shadowFalloff((y + 0.5) / size, start, end);
    if (fx <= 0 || fy <= 0)
        return 0;
    // The row y = 0 borders the side strip and the column x = 0 the top or bottom strip, so the
    // alpha moves from one to the other in between. At x = 1, y = 3 with side 40 and edge 65 it is
    // 40 + 25 * 0.75 = 58.75 before the fade.
    const double weight = (x + y > 0) ? double(y) / double(x + y) : 0.5;
    const double a = int(sideAlpha) + (int(edgeAlpha) - int(sideAlpha)) * weight;
    const long v = std::lround(fx * fy * a);
    return quint8(std::clamp<long>(v, 0, 255));
}

// The page's corner lies at pixel 0, 0 and the shadow fades to the right and down, so the image
// fits a bottom right corner as built; the other corners need it flipped.
QImage makeShadowCorner(int size, const ShadowParams& params, bool bottom, double solid, const QColor& colour)
{
    QImage image(std::max(size, 0), std::max(size, 0), QImage::Format_ARGB32);
    if (size <= 0)
        return image;
    image.fill(Qt::transparent);
    const double start = bottom ? solid : 0.0;
    const double end = bottom ? 1.0 : params.topReach;
    const quint8 edgeAlpha = bottom ? params.bottomAlpha : params.topAlpha;
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const quint8 a = shadowCornerAlpha(x, y, size, edgeAlpha, params.sideAlpha, start, end);
            if (a > 0)
                line[x] = qRgba(colour.red(), colour.green(), colour.blue(), a);
        }
    }
    return image;
}

const QImage& ShadowCornerCache::corner(quint8 index, int sz, double sol, const QColor& col, const ShadowParams& prm)
{
    // Compares within a relative 1e-12, so rounding noise in the solid share does not rebuild the
    // images.
    const bool solidEqual = solid == sol || std::abs(solid - sol) * 1e12 <= std::min(std::abs(solid), std::abs(sol));
    if (sz != size || !solidEqual || col != colour || prm != params) {
        const QImage top = makeShadowCorner(sz, prm, false, sol, col);
        const QImage lower = makeShadowCorner(sz, prm, true, sol, col);
        images[0] = top.mirrored(true, true);
        images[1] = top.mirrored(false, true);
        images[2] = lower.mirrored(true, false);
        images[3] = lower;
        size = sz;
        solid = sol;
        colour = col;
        params = prm;
        ++builds;
    }
    return images[std::min<quint8>(index, 3)];
}
