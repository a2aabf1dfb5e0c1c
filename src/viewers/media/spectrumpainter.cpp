/*
 * Paints one frame of the visualiser. draw() prepares the painter and hands over to the private
 * painter matching the style number, which reads the band count and levels afresh from the
 * referenced band model and multiplies a level by the pixels available to get a height. Nothing
 * here changes the bands or the phase, so they must be advanced before a repaint for the picture
 * to move. The bar styles and the curve share the columns of barGeometry(), while the wave spreads
 * its own points over the full width.
 */
#include "viewers/media/spectrumpainter.h"

#include "uikit/themes/apptheme.h"
#include "viewers/media/spectrumbands.h"
#include "viewers/media/visualizerdrawing.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

// A style number above 3 is accepted by setStyle() but paints nothing here. The save and restore
// pair gives the caller back its pen, brush and clip, which the styles change freely.
void SpectrumPainter::draw(QPainter* painter, const QRect& rect, double dpr) const
{
    if (!rect.isValid() || rect.isEmpty())
        return;
    painter->save();
    // The clip is needed because bars keep a minimum step of 3 pixels: 64 bands in a width of 100
    // take 191 pixels and stick out on both sides.
    painter->setClipRect(rect);
    switch (m_style) {
    case 0:
        drawMirroredBars(painter, rect, dpr);
        break;
    case 1:
        drawSymmetricBars(painter, rect, dpr);
        break;
    case 2:
        drawSpectrumCurve(painter, rect, dpr);
        break;
    case 3:
        drawLiquidWave(painter, rect, dpr);
        break;
    default:
        break;
    }
    painter->restore();
}

// The baseline sits at 70 percent of the height, with bars above it and their reflections below.
// For a height of 100, up is 70 and down is 30, so a level of 0.5 gives a bar of 35 pixels and a
// reflection of about 15.
void SpectrumPainter::drawMirroredBars(QPainter* painter, const QRect& rect, double dpr) const
{
    const int n = m_bands.bandCount();
    const QList<float>& levels = m_bands.levels();
    const QList<float>& peaks = m_bands.peaks();
    if (n < 1)
        return;
    const QColor c = app_theme::getColor(1);
    const BarGeometry g = barGeometry(rect, n);
    const double radius = g.barWidth * 0.5;
    const int up = std::max(1, qRound(rect.height() * 0.7));
    const int down = std::max(1, rect.height() - up);
    const int baseY = rect.top() + up;
    // A wide, faint stroke goes down first and the thin baseline on top of it, which reads as a
    // glow.
    painter->setPen(cosmeticPen(lighterAlpha(c, 130, 35), 3.2 * dpr));
    painter->drawLine(rect.left(), baseY, rect.right(), baseY);
    painter->setPen(makeBaselinePen(c, dpr));
    painter->drawLine(rect.left(), baseY, rect.right(), baseY);
    painter->setPen(Qt::NoPen);

    // The gradient spans the whole upper area and not the single bar, so a low bar shows just the
    // colours near the base and a tall one reaches the lightest.
    QLinearGradient bars(0, rect.top(), 0, baseY);
    bars.setColorAt(0, c.lighter(130));
    bars.setColorAt(0.5, c.lighter(115));
    bars.setColorAt(1, c);
    painter->setBrush(bars);
    for (int i = 0; i < n; ++i) {
        const int h = qRound(levels[i] * up);
        if (h > 0)
            painter->drawRoundedRect(QRectF(g.startX + i * g.step, baseY - h, g.barWidth, h), radius, radius);
    }
    painter->setBrush(c.lighter(140));
    for (int i = 0; i < n; ++i) {
        // A cap shows once its peak rounds to at least one pixel, but it is placed at the
        // unrounded height, so it falls smoothly instead of in pixel steps.
        if (qRound(peaks[i] * up) > 0)
            painter->drawRoundedRect(QRectF(g.startX + i * g.step, baseY - peaks[i] * up, g.barWidth, 1.5), radius,
                                     radius);
    }
    QLinearGradient refl(0, baseY, 0, rect.bottom());
    refl.setColorAt(0, lighterAlpha(c, 110, 85));
    refl.setColorAt(1, lighterAlpha(c, 100, 0));
    painter->setBrush(refl);
    for (int k = 0; k < n; ++k) {
        // t runs from 0 at the first band to 1 at the last; a single band takes 0, as n - 1 would
        // divide by zero.
        const double t = n < 2 ? 0.0 : double(k) / (n - 1);
        // Two ripples that travel in opposite directions scale the reflection by a factor between
        // 0.8 and 1.2.
        const double wobble =
            1 + 0.12 * std::sin(6 * M_PI * t - 2.2 * m_phase) + 0.08 * std::cos(10 * M_PI * t + 1.6 * m_phase);
        int L = qRound(levels[k] * down * wobble);
        if (L > 0) {
            // With the wobble at 1.2 a full band would need 36 of the 30 pixels below the
            // baseline, so the length is capped.
            L = std::min(L, down);
            const double dx = 0.75 * std::sin(5 * M_PI * t + 1.8 * m_phase);
            painter->drawRoundedRect(QRectF(g.startX + k * g.step + dx, baseY, g.barWidth, L), radius, radius);
        }
    }
}

// Bars grow up and down from the middle row by the same amount, and each has a cap at both ends.
void SpectrumPainter::drawSymmetricBars(QPainter* painter, const QRect& rect, double dpr) const
{
    const int n = m_bands.bandCount();
    const QList<float>& levels = m_bands.levels();
    const QList<float>& peaks = m_bands.peaks();
    if (n < 1)
        return;
    const QColor c = app_theme::getColor(1);
    const BarGeometry g = barGeometry(rect, n);
    const double radius = g.barWidth * 0.5;
    const double cy = double(rect.center().y());
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += levels[i];
    const float average = sum / n;
    // The glow of the centre line follows the mean level: a mean of 0.5 gives an alpha of 50 and a
    // width of 4 times dpr, silence 25 and 2 times dpr.
    painter->setPen(
        cosmeticPen(lighterAlpha(c, 125, std::clamp(qRound(25 + 50 * average), 20, 85)), (2 + 4 * average) * dpr));
    painter->drawLine(QPointF(rect.left(), cy), QPointF(rect.right(), cy));
    painter->setPen(makeBaselinePen(c, dpr));
    painter->drawLine(QPointF(rect.left(), cy), QPointF(rect.right(), cy));
    painter->setPen(Qt::NoPen);
    QLinearGradient grad(0, rect.top(), 0, rect.bottom());
    grad.setColorAt(0, c.lighter(135));
    grad.setColorAt(0.25, c.lighter(115));
    grad.setColorAt(0.5, c);
    grad.setColorAt(0.75, c.lighter(115));
    grad.setColorAt(1, c.lighter(135));
    painter->setBrush(grad);
    // For an even height QRect::center() gives the upper of the two middle rows, so a full bar can
    // pass the top by a pixel, which the clip in draw() cuts off.
    const int half = std::max(1, rect.height() / 2);
    for (int i = 0; i < n; ++i) {
        const int u = qRound(levels[i] * half);
        if (u > 0)
            painter->drawRoundedRect(QRectF(g.startX + i * g.step, cy - u, g.barWidth, 2 * u), radius, radius);
    }
    painter->setBrush(c.lighter(145));
    for (int i = 0; i < n; ++i) {
        const int v = qRound(peaks[i] * half);
        if (v > 0) {
            painter->drawRoundedRect(QRectF(g.startX + i * g.step, cy - v, g.barWidth, 1.5), radius, radius);
            // The lower cap starts 1.5 pixels before the end of the bar, so that its outer edge
            // mirrors that of the upper cap.
            painter->drawRoundedRect(QRectF(g.startX + i * g.step, cy + v - 1.5, g.barWidth, 1.5), radius, radius);
        }
    }
}

// Draws a dimmer echo curve and then the main curve over it. A curve needs two bands, and a height
// of 5 is the least that leaves a pixel between the top inset and the base.
void SpectrumPainter::drawSpectrumCurve(QPainter* painter, const QRect& rect, double dpr) const
{
    const int n = m_bands.bandCount();
    const QList<float>& levels = m_bands.levels();
    const QList<float>& peaks = m_bands.peaks();
    if (n < 2 || rect.height() < 5)
        return;
    const QColor c = app_theme::getColor(1);
    const BarGeometry g = barGeometry(rect, n);
    const double top = rect.top() + 3;
    const double base = rect.top() + rect.height() - 1;
    const double span = std::max(1.0, base - top);
    QList<QPointF> main, echo;
    main.reserve(n);
    echo.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double x = g.startX + i * g.step + g.barWidth * 0.5;
        const float level = levels[i];
        main.append(QPointF(x, base - level * span));
        const float previous = i == 0 ? level : levels[i - 1];
        // The weights add up to 1, so the echo stays in the range of its inputs. Level 0.8,
        // previous 0.4 and peak 0.9 give 0.4 + 0.12 + 0.18 = 0.7, drawn at 0.595 of the span. The
        // first band stands in for its own missing neighbour.
        const float e = 0.5f * level + 0.3f * previous + 0.2f * peaks[i];
        echo.append(QPointF(x, base - e * span * 0.85));
    }
    const QPainterPath mainPath = smoothCurvePath(main, top, base);
    const QPainterPath echoPath = smoothCurvePath(echo, top, base);
    // Closes a copy of the curve along the base for filling. The strokes use the open path,
    // otherwise the outline would also run down the sides and along the base.
    auto closed = [&](const QPainterPath& p, const QList<QPointF>& pts) {
        QPainterPath out = p;
        out.lineTo(pts.last().x(), base);
        out.lineTo(pts.first().x(), base);
        out.closeSubpath();
        return out;
    };
    QLinearGradient echoFill(rect.topLeft(), rect.bottomLeft());
    echoFill.setColorAt(0, lighterAlpha(c, 105, 35));
    echoFill.setColorAt(1, lighterAlpha(c, 100, 0));
    painter->setPen(Qt::NoPen);
    painter->fillPath(closed(echoPath, echo), echoFill);
    // drawPath() fills with the current brush as well as stroking, so the brush is cleared first.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(cosmeticPen(lighterAlpha(c, 115, 70), 1 * dpr));
    painter->drawPath(echoPath);
    QLinearGradient mainFill(rect.topLeft(), rect.bottomLeft());
    mainFill.setColorAt(0, lighterAlpha(c, 125, 95));
    mainFill.setColorAt(1, lighterAlpha(c, 100, 0));
    painter->fillPath(closed(mainPath, main), mainFill);
    strokeGlow(painter, mainPath, c, dpr, GlowStrokeSpec{{{125, 35, 5.0}, {135, 75, 3.0}, {150, 240, 1.8}}});
    painter->setPen(Qt::NoPen);
    for (int j = 1; j + 1 < n; ++j) {
        const float l = levels[j];
        // Marks local maxima above a quarter of the range. Equal neighbours count, so each band of
        // a flat top gets a dot; the first and last band never do.
        if (l > 0.25f && l >= levels[j - 1] && l >= levels[j + 1]) {
            painter->setBrush(lighterAlpha(c, 140, 60));
            painter->drawEllipse(main[j], 3.0, 3.0);
            painter->setBrush(lighterAlpha(c, 175, 255));
            painter->drawEllipse(main[j], 1.5, 1.5);
        }
    }
}

void SpectrumPainter::drawLiquidWave(QPainter* painter, const QRect& rect, double dpr) const
{
    const int n = m_bands.bandCount();
    const QList<float>& levels = m_bands.levels();
    if (n < 1 || !rect.isValid())
        return;
    const QColor c = app_theme::getColor(1);
    painter->setBrush(Qt::NoBrush);
    const double cy = double(rect.center().y());
    painter->setPen(makeBaselinePen(c, dpr));
    painter->drawLine(QPointF(rect.left(), cy), QPointF(rect.right(), cy));
    // The layers follow the lowest quarter, the second quarter and the upper half of the bands:
    // 0-15, 16-31 and 32-63 of 64. The lower bounds of 1 keep the divisions valid for few bands;
    // with a single band the second and third averages are 0.
    const int q1 = std::max(1, n / 4);
    const int q2 = std::max(1, n / 2);
    auto sum = [&](int from, int to) {
        float s = 0;
        for (int i = from; i < to && i < n; ++i)
            s += levels[i];
        return s;
    };
    const float averages[3] = {sum(0, q1) / q1, sum(q1, q2) / std::max(1, q2 - q1), sum(q2, n) / std::max(1, n - q2)};
    // One point per 8 pixels within limits: 800 pixels give 100 points, anything under 384 gives
    // 48.
    const int count = std::clamp(rect.width() / 8, 48, 128);
    for (int layer = 0; layer < 3; ++layer) {
        const LiquidWaveLayer& L = kLiquidWaveLayers[layer];
        const QList<QPointF> pts = liquidWavePoints(rect, count, levels.constData(), n, m_phase, L, averages[layer]);
        if (pts.size() <= 1)
            continue;
        const QPainterPath path = smoothCurvePath(pts, rect.top(), rect.bottom());
        QPainterPath fill = path;
        // The fill closes along the centre line, so the tint lies between the wave and the middle
        // on either side.
        fill.lineTo(pts.last().x(), cy);
        fill.lineTo(pts.first().x(), cy);
        fill.closeSubpath();
        painter->fillPath(fill, lighterAlpha(c, L.lighter, L.fillAlpha));
        // Later layers cover earlier ones. The front one gets the full glow, the middle one a
        // single soft understroke and the back one just its line.
        if (layer == 2) {
            strokeGlow(painter, path, c, dpr,
                       GlowStrokeSpec{{{125, 35, 5.5}, {135, 75, 3.2}, {150, L.strokeAlpha, L.strokeWidth}}});
        } else {
            painter->setBrush(Qt::NoBrush);
            if (layer == 1) {
                painter->setPen(cosmeticPen(lighterAlpha(c, 115, 45), 3.6 * dpr));
                painter->drawPath(path);
            }
            painter->setPen(cosmeticPen(lighterAlpha(c, L.lighter, L.strokeAlpha), L.strokeWidth * dpr));
            painter->drawPath(path);
        }
    }
}
