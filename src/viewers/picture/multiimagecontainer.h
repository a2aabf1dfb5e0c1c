/*
 * Declares a graphics item that paints nothing itself: its child tiles do the drawing, and a
 * cached layout rectangle serves as its bounds.
 */
#pragma once
// The pictures of an icon file as one centred column of tiles with one current tile.

#include "viewers/picture/pictureimagelist.h"

#include <QGraphicsObject>
#include <QList>

class MultiImageTileItem;

class MultiImageContainer : public QGraphicsObject {
    Q_OBJECT
public:
    explicit MultiImageContainer(QGraphicsItem* parent = nullptr);
    ~MultiImageContainer() override;

    bool setImages(const PictureImageList& list);
    void setScale(double scale);
    void updateLayout();
    QGraphicsItem* itemAt(int index) const;
    int currentIndex() const { return m_currentIndex; }
    bool setCurrentIndex(int index);
    QSize currentImageSize() const;
    int indexAt(const QPointF& pos) const;
    QImage renderToImage(const QSize& maxSize) const;
    void clear();

    QRectF boundingRect() const override { return m_layout; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

signals:
    void currentIndexChanged(int index);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // The container is the parent item of these tiles, so they are destroyed with it. A tile's
    // place here is its place in the image list.
    QList<MultiImageTileItem*> m_tiles;
    int m_currentIndex = -1;
    // In item coordinates with the origin at 0, 0; null while there are no tiles.
    QRectF m_layout;
    double m_scale = 1.0;
};
