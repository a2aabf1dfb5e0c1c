#pragma once
// One picture of a multi-image file as a tile: the picture, its caption, selection and hover marks.

#include "viewers/picture/pictureimagelist.h"

#include <QGraphicsItem>
#include <QImage>
#include <QString>

class MultiImageTileItem : public QGraphicsItem {
public:
    MultiImageTileItem(int index, const PictureImageItem& item, QGraphicsItem* parent = nullptr);

    void setScale(double scale);
    double scale() const { return m_scale; }
    // Returns the previous flag.
    bool setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    int index() const { return m_index; }
    const QImage& image() const { return m_image; }
    // Where the caption is drawn: a band one gap below the picture, as wide as the tile.
    QRectF captionRect() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    int captionPixelSize() const;
    double captionGap() const;

    QImage m_image;
    QString m_caption;
    int m_index = 0;
    bool m_selected = false;
    bool m_hovered = false;
    double m_scale = 1.0;
};
