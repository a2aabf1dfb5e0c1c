#pragma once
// Where a preview window goes and how large it gets: pure arithmetic on rectangles, sizes and the screens' areas.

#include <QPoint>
#include <QRect>
#include <QSize>

class WndPlacement {
public:
    // Each side times the ratio, rounded to the nearest integer.
    static QSize scaleSize(const QSize& size, double ratio);
    // A rectangle of that size whose centre is `center`.
    static QRect centeredOn(const QSize& size, const QPoint& center);
    // The top-left corner of `wanted` kept inside the screens: horizontally within the union of the available areas,
    // vertically within the window screen's available area; a window larger than the area starts at its left/top.
    static QPoint clampTopLeft(const QRect& wanted, const QRect& unionArea, const QRect& screenArea);
    // Where a window placed after a load goes: `wanted` moved by `offset` (a new secondary window's diagonal step),
    // then kept inside the screens.
    static QPoint loadedTopLeft(const QRect& wanted, const QPoint& offset, const QRect& unionArea,
                                const QRect& screenArea);
    // One step larger (x 1.15), fitted into the screen with the aspect ratio kept.
    static QSize increasedSize(const QSize& current, const QSize& screen);
    // One step smaller (x 0.85), never below the minimum.
    static QSize decreasedSize(const QSize& current, const QSize& minimum);
    // A kept rectangle checked against the screens at set-up: unchanged when inside the union and not screen-sized;
    // otherwise the default rectangle (screen-sized) or the same size centred on the default rectangle.
    static QRect correctedKeptRect(const QRect& kept, const QRect& unionArea, bool screenSized,
                                   const QRect& defaultRect, bool* corrected);
    static QRect unionOfAvailableGeometries();
};
