#pragma once

#include <QRectF>

#include <functional>

class QPainter;

// Qt's raster engine hands the spans of a fill taller than about a hundred device rows to pool threads and waits for
// them, at every paint: a long slider, a band over a page, a corner as tall as a view. paintInRowBands has `paint`
// draw once for each band of the whole device rows `area` touches, clipped to the band and to `area`'s columns: the
// same pixels, drawn on this thread. Under a rotating or shearing transform it draws once, clipped to `area`.
// `spansPerRow`: how many spans the drawing makes of a row at most (an antialiased shape's edges make three, a plain
// fill or line one); the bands are as tall as stays under the split.
void paintInRowBands(QPainter* painter, const QRectF& area, const std::function<void()>& paint, int spansPerRow = 3);
