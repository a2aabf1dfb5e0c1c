#pragma once
// The records a page view and its viewport share: the view transform, the viewport's style, the viewport kinds and
// the visible part of a page of the reading view.

#include <QBrush>
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

struct PdfViewTransform {
    double scale = 1.0;
    // Pixels per page unit at scale 1 (the widget's ratio x 96 / 72 in the reading view and the overview).
    double devicePixelRatio = 1.0;
    int rotate = 0;
    double spacing = 12.0;
    // 0 default, 1 fit width, 2 fit height, 3 custom.
    quint8 zoomMode = 0;
};

struct PdfViewStyle {
    QColor selectionColor = QColor(Qt::blue);
    double selectionWidth = 4.0;
    QBrush background = QBrush(Qt::darkGray, Qt::SolidPattern);
    QColor glyphColor = QColor(Qt::lightGray);
    quint16 glyphSize = 70;
    bool annotations = true;
    bool shadows = false;
    QColor shadowColor = QColor(Qt::darkGray);
    bool darkMode = false;
    bool eyeCareMode = false;
    QColor eyeCareTint = QColor(246, 236, 217, 90);
    QColor darkTint = QColor(255, 180, 50, 8);
    quint8 cacheCount = 6;
    qint64 cacheBudget = 0x4000000;
};

// What a viewport shows: links, search hits, dividers, the selection fade-in and the reading shadow belong to Main.
enum class PdfViewportKind : quint8 {
    Main = 0,
    Thumbnail = 1,
    Annot = 2,
    Overview = 3,
};

// The visible part of one page of the reading view, relative to the page's top-left corner as displayed.
struct VisiblePageRegion {
    int page = -1;
    QRectF region;
    QSizeF pageSize;
    int rotate = 0;
};
