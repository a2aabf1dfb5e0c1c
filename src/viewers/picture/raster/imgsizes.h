#pragma once
// The sizes a still picture is decoded at and the viewer is given, for each view style: fitted within the viewer,
// fitted on the shorter side with room for a scroll bar, or whole within the read budget.

#include <QSize>
#include <QtGlobal>

class ImgSizes {
public:
    enum FitKind : quint8 { FitWidth = 0, FitHeight = 1, FitBoth = 2 };
    struct ShorterSide {
        QSize ret_sz;
        FitKind kind = FitBoth;
        int allowance = 0;
    };

    static QSize fitWithin(const QSize& size, const QSize& bound);
    static ShorterSide calcShorterSideSize(const QSize& stored, const QSize& viewer, double ratio);
    static QSize viewerSizeForShorterSide(FitKind kind, int allowance, bool scaled, const QSize& stored,
                                          const QSize& picture, const QSize& viewer);
    // The size "Prefer Full Size" decodes at within a byte budget of 4 bytes per pixel; `downscaled` tells whether
    // it is below the stored size.
    static QSize fullStyleSize(const QSize& stored, qint64 fileSize, qint64 maxFileSize, bool* downscaled);
    // The largest size of `stored` within `maxBytes` at 4 bytes per pixel (and within the pixel limit).
    static QSize budgetSize(const QSize& stored, qint64 maxBytes);
};
