/*
 * Stateless helpers behind the visualiser styles: colour and pen factories, the column layout of
 * the bars, and the wave points that smoothCurvePath() turns into a drawable curve. The result
 * depends on the arguments alone, so movement comes from the phase passed in.
 */
#include "viewers/media/visualizerdrawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// In each layer the two speeds have opposite signs, so its two sines drift against each other and
// the shape keeps changing.
const LiquidWaveLayer kLiquidWaveLayers[3] = {
    {1.2, 1.0, 2.5, -0.6, 35, 90, 100, 1.5},
    {2.1, -1.5, 3.8, 1.1, 50, 160, 115, 1.8},
    {3.4, 2.3, 5.2, -1.4, 65, 230, 135, 2.0},
};

QColor lighterAlpha(const QColor& c, int factor, int alpha)
{
    QColor out = c.lighter(factor);
    out.setAlpha(alpha);
    return out;
}

// A cosmetic pen ignores the painter's scaling, which is why callers multiply the width by dpr
// themselves.
QPen cosmeticPen(const QColor& c, double width)
{
    QPen pen(c, width);
    pen.setCosmetic(true);
    return pen;
}

BarGeometry barGeometry(const QRect& rect, int n)
{
    BarGeometry g;
    if (n <= 0 || rect.isEmpty())
        return g;
    // A width of 640 with 64 bands gives step 10, bar 8 and a total of 638, as the last gap is
    // left out, so the bars start 1 pixel in.
    g.step = std::max(3, rect.width() / n);
    g.barWidth = std::min(std::max(1, g.step - 2), g.step);
    const int total = n * g.step - (g.step - g.barWidth);
    g.startX = rect.x() + (rect.width() - total) / 2;
    return g;
}

QPen makeBaselinePen(const QColor& c, double dpr)
{
    QColor col = c;
    col.setAlpha(90);
    return cosmeticPen(col, std::max(1.0, dpr));
}

void strokeGlow(QPainter* painter, const QPainterPath& path, const QColor& c, double dpr, const GlowStrokeSpec& spec)
{
    painter->setBrush(Qt::NoBrush);
    for (const auto& layer : spec.layers) {
        painter->setPen(cosmeticPen(lighterAlpha(c, layer.lighter, layer.alpha), layer.width * dpr));
        painter->drawPath(path);
    }
}

// Catmull-Rom spline as cubic segments, with the end points repeated as their own neighbours.
// Clamping the control points keeps the curve within yMin and yMax if the points are, since a
// Bezier segment never leaves the hull of its control points.
QPainterPath smoothCurvePath(const QList<QPointF>& points, double yMin, double yMax)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    if (yMin > yMax)
        std::swap(yMin, yMax);
    const int count = int(points.size());
    path.moveTo(points[0]);
    for (int i = 0; i + 1 < count; ++i) {
        const QPointF p0 = points[std::max(0, i - 1)];
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        const QPointF p3 = points[std::min(count - 1, i + 2)];
        QPointF c1 = p1 + (p2 - p0) / 6.0;
        QPointF c2 = p2 - (p3 - p1) / 6.0;
        c1.setY(std::clamp(c1.y(), yMin, yMax));
        c2.setY(std::clamp(c2.y(), yMin, yMax));
        path.cubicTo(c1, c2, p2);
    }
    return path;
}

QList<QPointF> liquidWavePoints(const QRect& rect, int count, const float* levels, int n, double phase,
                                const LiquidWaveLayer& layer, float average)
{
    QList<QPointF> pts;
    if (count <= 1 || !rect.isValid())
        return pts;
    pts.reserve(count);
    const double span = std::max(0, rect.width() - 1);
    const double cy = double(rect.center().y());
    const double halfHeight = rect.height() * 0.5 * 0.85;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / double(count - 1);
        const double x = rect.left() + t * span;
        const double s = std::sin(M_PI * t);
        // Pins both ends to the centre line. The test guards pow(), which gives NaN for a negative
        // base with this exponent.
        const double env = s > 0 ? std::pow(s, 1.25) : 0.0;
        float local = 0.0f;
        if (levels && n > 0) {
            // Linear interpolation between bands: t = 0.5 with 64 bands gives f = 31.5, the mean
            // of bands 31 and 32.
            const float f = float(t) * float(n - 1);
            const int i0 = std::clamp(int(f), 0, n - 1);
            const int i1 = std::min(i0 + 1, n - 1);
            local = levels[i0] * (1 - (f - i0)) + levels[i1] * (f - i0);
        }
        // The weights add up to 1, so full levels just reach halfHeight, while silence keeps a 5
        // percent ripple.
        const double amplitude = (0.05 + 0.55 * average + 0.4 * local) * halfHeight * env;
        const double w = (std::sin(2 * M_PI * layer.cycles1 * t + layer.speed1 * phase) +
                          0.28 * std::sin(2 * M_PI * layer.cycles2 * t + layer.speed2 * phase)) /
                         1.28;
        pts.append(QPointF(x, cy - amplitude * w));
    }
    return pts;
}
