/*
 * Paints one picture with a caption centred under it and works out the tile's size from both. The
 * picture is drawn at its own pixel size; the scale affects the caption, the gap and the selection
 * frame. Hover and selection only change what paint adds, so switching them asks for a repaint and
 * leaves the geometry alone.
 */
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

// Hides QGraphicsItem::setScale, which is not virtual: the item's transform stays as it is, and
// only the sizes derived from m_scale change.
void MultiImageTileItem::setScale(double scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    // Must come before m_scale changes, because boundingRect depends on it and the scene still
    // needs the old bounds.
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

double MultiImageTileItem::captionGap() const
{
    return 6 * m_scale;
}

QRectF MultiImageTileItem::boundingRect() const
{
    if (m_image.isNull())
        return QRectF(0, 0, 1, 1);
    const int px = captionPixelSize();
    // The width is estimated at 0.6 of the font size per character, not measured. At scale 1 the
    // caption "48x48 32-bit" takes 12 * 13 * 0.6 = 93.6, so its 48 pixel wide picture gets a tile
    // 93.6 wide.
    const double captionWidth = m_caption.isEmpty() ? 0.0 : m_caption.size() * px * 0.6;
    const double w = std::max<double>(m_image.width(), captionWidth);
    const double h = m_image.height() + px + captionGap();
    return QRectF(0, 0, w, h);
}

QRectF MultiImageTileItem::captionRect() const
{
    const double band = captionPixelSize() + captionGap();
    return QRectF(0, m_image.height() + captionGap(), boundingRect().width(), band);
}

void MultiImageTileItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_image.isNull() || !painter)
        return;
    const double bw = boundingRect().width();
    const int w = m_image.width();
    const int h = m_image.height();
    const double x0 = (bw - w) / 2;
    // Hover and selection mark the picture only; the caption keeps its own place below it.
    if (m_hovered && !m_selected) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(app_theme::getColor(53));
        painter->drawRect(QRectF(x0, 0, w, h));
        painter->restore();
    }
    if (m_image.hasAlphaChannel())
        paintPictureBackground(painter, glim_image::pictureBackgroundKind(), QRect(int(x0), 0, w, h));
    painter->drawImage(QPointF(x0, 0), m_image);
    if (m_selected) {
        const double pw = 2.5 * m_scale;
        painter->save();
        painter->setPen(QPen(app_theme::getColor(1), pw));
        painter->setBrush(Qt::NoBrush);
        // Moved in by half the pen width, so the stroke stays inside the picture: at scale 1 it
        // covers the outer 2.5 pixels.
        painter->drawRect(QRectF(x0 + pw / 2, pw / 2, w - pw, h - pw));
        painter->restore();
    }
    if (!m_caption.isEmpty()) {
        painter->save();
        QFont font;
        // QFont accepts only pixel sizes above zero, and a very small scale rounds to 0.
        font.setPixelSize(std::max(1, captionPixelSize()));
        painter->setFont(font);
        painter->setPen(app_theme::getColor(m_selected ? 1 : (m_hovered ? 3 : 4)));
        painter->drawText(captionRect(), Qt::AlignHCenter | Qt::AlignTop, m_caption);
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
