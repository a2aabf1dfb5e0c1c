#pragma once
// What the picture items paint under a picture: none, checkerboard, black, grey or white.

#include <QPixmap>
#include <QRect>

class QPainter;

// The checkerboard tile for a device pixel ratio, kept in the pixmap cache.
QPixmap checkerTilePixmap(double ratio);
// Kinds: 0 none, 1 checkerboard, 2 black, 3 grey, 4 white; any other kind paints the checkerboard.
void paintPictureBackground(QPainter* painter, int kind, const QRect& rect);

namespace glim_image {
// The background kind every open picture viewer paints under transparent pictures; 1 at start, never stored.
int pictureBackgroundKind();
void setPictureBackgroundKind(int kind);
} // namespace glim_image
