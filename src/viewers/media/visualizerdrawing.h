/*
 * Plain functions and value types that keep no state between calls; callers pass in the rectangle,
 * the colour, the device pixel ratio and the phase.
 */
#pragma once
// Shared geometry and pens of the visualiser's drawing styles.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRect>

class QPainter;

// Whole pixels; all zero when there are no bands or the rectangle is empty.
struct BarGeometry {
    int step = 0;
    int barWidth = 0;
    int startX = 0;
};

// Painted in array order, so the widest and faintest stroke belongs first.
struct GlowStrokeSpec {
    struct Layer {
        int lighter = 100;
        int alpha = 255;
        double width = 1.0;
    };
    Layer layers[3];
};

// Cycles count periods across the width; speeds are radians per unit of phase.
struct LiquidWaveLayer {
    double cycles1;
    double speed1;
    double cycles2;
    double speed2;
    int fillAlpha;
    int strokeAlpha;
    int lighter;
    double strokeWidth;
};

extern const LiquidWaveLayer kLiquidWaveLayers[3];

QColor lighterAlpha(const QColor& c, int factor, int alpha);
QPen cosmeticPen(const QColor& c, double width);
BarGeometry barGeometry(const QRect& rect, int n);
QPen makeBaselinePen(const QColor& c, double dpr);
void strokeGlow(QPainter* painter, const QPainterPath& path, const QColor& c, double dpr, const GlowStrokeSpec& spec);
QPainterPath smoothCurvePath(const QList<QPointF>& points, double yMin, double yMax);
// Null levels count as silence; fewer than two points give an empty list.
QList<QPointF> liquidWavePoints(const QRect& rect, int count, const float* levels, int n, double phase,
                                const LiquidWaveLayer& layer, float average);
