#include "viewers/picture/multiimagetileitem.h"

#include "uikit/themes/apptheme.h"
#include "viewers/picture/picturebackground.h"

#include <QPainter>

#include <cmath>

MultiImageTileItem::MultiImageTileItem(int index, const PictureImageItem& item, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_image(item.image), m_caption(item.label), m_index(index)
{
    setAcceptHoverEvents(true);
}

int MultiImageTileItem::captionPixelSize() const
{
    return int(std::lround(13 * m_scale));
}

void MultiImageTileItem::setScale(double scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    prepareGeometryChange();
    m_scale = scale;
    update();
}

bool MultiImageTileItem::setSelected(bool selected)
{
    const bool previous = m_selected;
    if (previous != selected) {
        m_selected = selected;
        update();
    }
    return previous;
}

QRectF MultiImageTileItem::boundingRect() const
{
    if (m_image.isNull())
        return QRectF(0, 0, 1, 1);
    const int px = captionPixelSize();
    const double captionWidth = m_caption.isEmpty() ? 0.0 : m_caption.size() * px * 0.6;
    const double w = std::max<double>(m_image.width(), captionWidth);
    const double h = m_image.height() + px + 6 * m_scale;
    return QRectF(0, 0, w, h);
}

void MultiImageTileItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_image.isNull() || !painter)
        return;
    const QRectF bounds = boundingRect();
    if (m_hovered && !m_selected)
        painter->fillRect(bounds, app_theme::getColor(53));
    const QRect picture(int((bounds.width() - m_image.width()) / 2), 0, m_image.width(), m_image.height());
    if (m_image.hasAlphaChannel())
        paintPictureBackground(painter, 1, picture);
    painter->drawImage(picture.topLeft(), m_image);
    if (m_selected) {
        const double pen = 2.5 * m_scale;
        painter->save();
        painter->setPen(QPen(app_theme::getColor(1), pen));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(bounds.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
        painter->restore();
    }
    if (!m_caption.isEmpty()) {
        painter->save();
        QFont font = painter->font();
        font.setPixelSize(std::max(1, captionPixelSize()));
        painter->setFont(font);
        painter->setPen(app_theme::getColor(m_selected ? 1 : (m_hovered ? 3 : 4)));
        const QRectF text(0, m_image.height(), bounds.width(), bounds.height() - m_image.height());
        painter->drawText(text, Qt::AlignCenter, m_caption);
        painter->restore();
    }
}

void MultiImageTileItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    m_hovered = true;
    update();
    QGraphicsItem::hoverEnterEvent(event);
}

void MultiImageTileItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    m_hovered = false;
    update();
    QGraphicsItem::hoverLeaveEvent(event);
}
