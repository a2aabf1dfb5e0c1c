#pragma once
// Which suffixes the picture viewer takes, which view a picture gets, the ids of its actions and the colours of its
// widgets.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "viewers/picture/picturesuffixes.h"

namespace glim_image {

enum ViewType : int { VT_None = 0, VT_Animated = 3, VT_Svg = 4, VT_Raster = 5, VT_MultiImage = 6 };

enum Action : quint8 {
    RotateLeft = 0,
    RotateRight = 1,
    FlipH = 2,
    FlipV = 3,
    Minimap = 4,
    BgNone = 5,
    BgTransparent = 6,
    BgBlack = 7,
    BgGrey = 8,
    BgWhite = 9,
    CycleBackground = 10,
    ChangeView = 11,
    Expand = 12,
    FitWidth = 13,
    FitHeight = 14,
    NextFrame = 15,
    PrevFrame = 16,
    PlayPause = 17,
    ZoomIn = 18,
    ZoomOut = 19,
    ViewSource = 20,
    ExportIco = 21,
    ActualSize = 22,
    FitWindow = 23,
};

// The formats Qt reads (its own and its image plug-ins'), lower case and sorted, as QImageReader lists them, but
// without loading a plug-in.
QStringList readableImageFormats();
// Everything Qt's plug-ins read except the animated, SVG and icon suffixes, plus camera raw and the user's extras.
QStringList staticSuffixes();
// Every suffix the picture viewer registers for, sorted, without the user's exclusions.
QStringList supportedSuffixes();

bool isStaticSuffix(QStringView suffix);
int viewTypeForSuffix(QStringView suffix);

// A PNG is animated when an "acTL" chunk comes before the first "IDAT"; `ranOut` is set when the head ends first.
bool scanApngChunks(const QByteArray& head, bool* ranOut = nullptr);
bool isApngFile(const QString& path);
bool isAnimatedWebpHeader(const QByteArray& head);
bool isAnimatedWebpFile(const QString& path);

namespace color {
enum ColorKey : int { CK_MinimapBackground = 0, CK_MinimapBorder = 1, CK_MinimapMask = 2 };
QColor getColor(ColorKey key);
void updateColors(int theme);
} // namespace color

} // namespace glim_image
