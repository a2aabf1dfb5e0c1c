/*
 * Computes the zoom ratio for a fit mode from the image and viewport sizes. Modes 1 and 2 try the
 * full viewport side first and give up the scroll bar's extent only when the other side would
 * overflow.
 */
#include "viewers/picture/fitratio.h"

#include <algorithm>
#include <cmath>

double clampZoomRatio(double ratio, double maxRatio)
{
    // The floor is applied last, so it also wins over a maxRatio below 0.01.
    return std::max(0.01, std::min(ratio, maxRatio));
}

double computeFitRatio(quint8 mode, const FitRatioInput& in)
{
    if (in.imageSize.isEmpty())
        return clampZoomRatio(in.currentRatio, in.maxRatio);
    const double w = double(in.viewportSize.width()) / in.imageSize.width();
    const double h = double(in.viewportSize.height()) / in.imageSize.height();
    switch (mode) {
    case 0:
        return clampZoomRatio(std::min(w, h), in.maxRatio);
    case 1: {
        const double r = clampZoomRatio(w, in.maxRatio);
        if (std::lround(in.imageSize.height() * r) <= in.viewportSize.height())
            return r;
        // With maxRatio 1, a 1000 x 3000 image in an 800 x 600 view tries 0.8, would be 2400 high,
        // and with a 16-pixel bar gets 784 / 1000 = 0.784.
        return clampZoomRatio(double(in.viewportSize.width() - in.verticalBarExtent) / in.imageSize.width(),
                              in.maxRatio);
    }
    case 2: {
        const double r = clampZoomRatio(h, in.maxRatio);
        if (std::lround(in.imageSize.width() * r) <= in.viewportSize.width())
            return r;
        return clampZoomRatio(double(in.viewportSize.height() - in.horizontalBarExtent) / in.imageSize.height(),
                              in.maxRatio);
    }
    default:
        return clampZoomRatio(in.currentRatio, in.maxRatio);
    }
}
