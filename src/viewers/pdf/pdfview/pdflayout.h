#pragma once
// Page geometry shared by every PDF page viewport: rows of pages for the single, double, grid and strip layouts, the
// zoom that fits a window, page-unit rectangles on screen under rotation, and the page drop shadow. Pure functions
// over small records (only the corner cache keeps state); user-interface thread.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <array>

struct PageRow {
    double top = 0;
    double width = 0;
    double height = 0;
};

struct PagePlacement {
    int index = -1;
    int row = 0;
    QRectF rect;
};

struct PageLayout {
    QList<PageRow> rows;
    QList<PagePlacement> placements;
    QSizeF contentSize;
};

struct ShadowParams {
    quint8 sideAlpha = 0;
    quint8 topAlpha = 0;
    quint8 bottomAlpha = 0;
    double topReach = 0;

    bool operator==(const ShadowParams& o) const
    {
        return sideAlpha == o.sideAlpha && topAlpha == o.topAlpha && bottomAlpha == o.bottomAlpha &&
               topReach == o.topReach;
    }
    bool operator!=(const ShadowParams& o) const { return !(*this == o); }
};

// The shadow of the reading view, and the lighter one of the side views and the overview.
inline constexpr ShadowParams kMainShadow{40, 12, 65, 0.6};
inline constexpr ShadowParams kSideShadow{45, 40, 65, 1.0};

bool isQuarterTurn(int rotate);
PageLayout layoutPages(const QList<QSize>& sizes, double spacing, int rotate, int pagesPerRow, bool pairFromFirst);
// The zoom at which count pages of pageExtent units, count + 1 spacings and 2 * dpr pixels fill available; -1 when
// no fit is possible.
double fitScale(double available, int count, double spacing, double pageExtent, double dpr);
QRectF mapPageRect(const QRectF& area, const QRectF& target, const QSizeF& pageSize, int rotate);

int pageShadowSize(double value);
// 0 left, 1 right, 2 top, 3 bottom strip; 4 top-left, 5 top-right, 6 bottom-left, 7 bottom-right square.
std::array<QRectF, 8> pageShadowRects(const QRectF& page, double s);
double shadowFalloff(double t, double start, double end);
quint8 shadowCornerAlpha(int x, int y, int size, quint8 edgeAlpha, quint8 sideAlpha, double start, double end);
QImage makeShadowCorner(int size, const ShadowParams& params, bool bottom, double solid, const QColor& colour);

struct ShadowCornerCache {
    std::array<QImage, 4> images;
    int size = -1;
    double solid = -1.0;
    QColor colour;
    ShadowParams params;
    // How often the images were built; lets callers see that a repeated key reuses them.
    int builds = 0;

    // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    const QImage& corner(quint8 index, int size, double solid, const QColor& colour, const ShadowParams& params);
};
