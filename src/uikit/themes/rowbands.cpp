#include "uikit/themes/rowbands.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

void paintInRowBands(QPainter* painter, const QRectF& area, const std::function<void()>& paint, int spansPerRow)
{
    if (!painter || area.isEmpty())
        return;
    // The engine cuts a run of n spans into (n + 32) / 64 pieces: 96 spans or more go to other threads.
    constexpr int kMaxSpans = 90;
    const int kBandRows = std::max(1, kMaxSpans / std::max(1, spansPerRow));
    const QTransform device = painter->deviceTransform();
    const double scale = device.m22();
    if (device.type() > QTransform::TxScale || scale <= 0) {
        painter->save();
        painter->setClipRect(area, Qt::IntersectClip);
        paint();
        painter->restore();
        return;
    }
    const int first = int(std::floor(area.top() * scale + device.dy()));
    const int end = int(std::ceil(area.bottom() * scale + device.dy()));
    for (int row = first; row < end; row += kBandRows) {
        // Whole device rows: a band edge inside a pixel row would split its coverage.
        const double top = (row - device.dy()) / scale;
        const double bottom = (std::min(row + kBandRows, end) - device.dy()) / scale;
        painter->save();
        painter->setClipRect(QRectF(area.left(), top, area.width(), bottom - top), Qt::IntersectClip);
        paint();
        painter->restore();
    }
}
