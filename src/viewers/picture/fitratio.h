#pragma once
// Zoom ratios of the picture views: the fit modes and the zoom bounds.

#include <QSize>

struct FitRatioInput {
    QSize imageSize;
    QSize viewportSize;
    int verticalBarExtent = 0;
    int horizontalBarExtent = 0;
    double maxRatio = 1.0;
    double currentRatio = 1.0;
};

// The larger of 0.01 and the smaller of ratio and maxRatio.
double clampZoomRatio(double ratio, double maxRatio);
// 0 fit window, 1 fit width, 2 fit height, anything else keeps the current ratio.
double computeFitRatio(quint8 mode, const FitRatioInput& in);
