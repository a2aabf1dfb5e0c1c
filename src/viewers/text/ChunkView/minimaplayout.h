#pragma once
// Where the chunk minimap draws its lines and its band. All in 64-bit line numbers and floating-point pixels, so a
// file of any number of lines maps without overflow.

#include <QtGlobal>

namespace glim_text {

struct MinimapGeometry {
    double visibleLines = 0; // lines the viewport shows, a fraction
    double pitch = 0;        // distance between two minimap lines
    double bandTop = 0;      // top of the visible-range band
};

struct MinimapLayout {
    MinimapGeometry geometry;
    qint64 firstLine = 0; // the line drawn first; below 0 means blank rows before the file's first line
    double firstY = 0;    // where it is drawn
};

struct MinimapInput {
    qint64 lineCount = 0;
    double stripHeight = 0;
    double cellHeight = 0;
    double lineGap = 0;
    double viewportHeight = 0;
    int lineHeight = 1;
    double scrollFraction = 0; // bar value / maximum, 0 when the bar is hidden
    qint64 firstVisibleLine = 0;
    double firstLineTop = 0; // 0 or negative
};

// When all lines fit, they are drawn from the top and the band moves over them; otherwise a window of lines moves
// with the scroll position, placed so that the band lies over the lines the viewport shows.
MinimapLayout minimapLayout(const MinimapInput& in);

// The bar value for a click at `y` on a strip of `height`: int(maximum x clamp(y / height, 0, 1)).
int minimapScrollValue(double y, double height, int maximum);

} // namespace glim_text
