/*
 * Fills a rectangle with the chosen background kind and keeps the current kind in one variable for
 * the whole process. The checkerboard is a small tile, built once per cell size and then taken
 * from QPixmapCache.
 */
#include "viewers/picture/picturebackground.h"

#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

QPixmap checkerTilePixmap(double ratio)
{
    // The key holds the rounded cell, not the ratio, so ratios that round alike share a tile. A
    // ratio of 1.5 gives 12 pixel cells and a 24x24 tile.
    const int cell = std::max(2, int(std::lround(8 * ratio)));
    const QString key = QStringLiteral("glim.picture.checker.%1").arg(cell);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = QPixmap(2 * cell, 2 * cell);
    pm.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is cached and returned.
        QPainter p(&pm);
        p.fillRect(pm.rect(), QColor(255, 255, 255, 96));
        p.fillRect(QRect(0, 0, cell, cell), QColor(0, 0, 0, 36));
        p.fillRect(QRect(cell, cell, cell, cell), QColor(0, 0, 0, 36));
    }
    // The local pixmap is returned whether or not the cache keeps it.
    QPixmapCache::insert(key, pm);
    return pm;
}

void paintPictureBackground(QPainter* painter, int kind, const QRect& rect)
{
    if (!painter)
        return;
    painter->save();
    painter->setPen(Qt::NoPen);
    if (kind != 0) {
        if (kind == 2) {
            painter->setBrush(Qt::black);
        } else if (kind == 3) {
            painter->setBrush(QColor(128, 128, 128, 255));
        } else if (kind == 4) {
            painter->setBrush(Qt::white);
        } else {
            painter->setOpacity(1.0);
            painter->setBrush(QBrush(checkerTilePixmap(1.0)));
        }
        painter->drawRect(rect);
    }
    painter->restore();
}

namespace glim_image {
namespace {
int g_backgroundKind = 1;
}
int pictureBackgroundKind()
{
    return g_backgroundKind;
}
void setPictureBackgroundKind(int kind)
{
    g_backgroundKind = kind;
}
} // namespace glim_image
