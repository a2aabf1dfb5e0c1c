/*
 * Computes, without stored state, where the minimap's band and first line go, and turns a click
 * back into a bar value.
 */
#include "viewers/text/ChunkView/minimaplayout.h"

#include <algorithm>
#include <cmath>

namespace glim_text {

MinimapLayout minimapLayout(const MinimapInput& in)
{
    MinimapLayout out;
    MinimapGeometry& g = out.geometry;
    g.pitch = in.cellHeight + in.lineGap;
    const double lh = std::max(1, in.lineHeight);
    g.visibleLines = in.viewportHeight / lh;
    const double fraction = std::clamp(in.scrollFraction, 0.0, 1.0);
    const double total = double(std::max<qint64>(in.lineCount, 0)) * g.pitch;
    if (total > in.stripHeight) {
        g.bandTop = fraction * (in.stripHeight - g.visibleLines * g.pitch);
        out.firstY = (-in.firstLineTop) / lh * g.pitch;
        out.firstLine = in.firstVisibleLine;
        if (out.firstLine > 0 && g.pitch > 0) {
            // Rows needed above the band, rounded up so the strip's top is covered: bandTop 241
            // and pitch 3 give m = 81 and firstY = -2, so the first visible line lands at -2 + 81
            // x 3 = 241, level with the band.
            const qint64 m = qint64(std::ceil(g.bandTop / g.pitch));
            out.firstY = g.bandTop - double(m) * g.pitch;
            out.firstLine -= m;
        }
    } else {
        g.bandTop = (total - g.visibleLines * g.pitch) * fraction;
    }
    return out;
}

int minimapScrollValue(double y, double height, int maximum)
{
    // The negated test also catches a NaN height.
    if (maximum <= 0 || !(height > 0))
        return 0;
    const double f = std::clamp(y / height, 0.0, 1.0);
    return int(double(maximum) * f);
}

} // namespace glim_text
