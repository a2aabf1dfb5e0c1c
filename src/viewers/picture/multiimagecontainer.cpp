/*
 * Stacks the pictures of one list as child tiles in a centred column and keeps one of them marked
 * as current. setImages builds the tiles and setScale passes the scale on to them; updateLayout
 * has to follow either call, since it places the tiles and computes the rectangle that
 * boundingRect and renderToImage work from. A mouse press goes through indexAt to setCurrentIndex,
 * which moves the mark and emits currentIndexChanged only when the index really changes.
 */
#include "viewers/picture/multiimagecontainer.h"

#include "viewers/picture/multiimagetileitem.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

MultiImageContainer::MultiImageContainer(QGraphicsItem* parent) : QGraphicsObject(parent) {}

MultiImageContainer::~MultiImageContainer() = default;

void MultiImageContainer::clear()
{
    for (MultiImageTileItem* tile : std::as_const(m_tiles)) {
        tile->setParentItem(nullptr);
        delete tile;
    }
    m_tiles.clear();
    m_currentIndex = -1;
    m_layout = QRectF();
}

bool MultiImageContainer::setImages(const PictureImageList& list)
{
    // The old tiles go first, so a list without a current picture leaves the container empty.
    clear();
    if (!list.hasCurrent())
        return false;
    m_tiles.reserve(list.images.size());
    for (int i = 0; i < list.images.size(); ++i) {
        auto* tile = new MultiImageTileItem(i, list.images[i], this);
        tile->setScale(m_scale);
        m_tiles.append(tile);
    }
    // Set here and not through setCurrentIndex, so loading a list emits no currentIndexChanged.
    m_currentIndex = list.currentIndex;
    if (m_currentIndex >= 0 && m_currentIndex < m_tiles.size())
        m_tiles[m_currentIndex]->setSelected(true);
    return true;
}

void MultiImageContainer::setScale(double scale)
{
    m_scale = scale;
    for (MultiImageTileItem* tile : std::as_const(m_tiles))
        tile->setScale(scale);
}

void MultiImageContainer::updateLayout()
{
    if (m_tiles.isEmpty()) {
        m_layout = QRectF();
        prepareGeometryChange();
        return;
    }
    const double margin = 50 * m_scale;
    const double spacing = 25 * m_scale;
    double widest = 1.0;
    for (const MultiImageTileItem* tile : std::as_const(m_tiles))
        widest = std::max(widest, tile->boundingRect().width());
    prepareGeometryChange();
    // At scale 1, tiles of 100x50 and 60x40 give a width of 100 + 2 * 50 = 200. The first sits at
    // (50, 50), the second at x = 50 + (100 - 60) / 2 = 70 and y = 50 + 50 + 25 = 125.
    m_layout = QRectF(0, 0, widest + 2 * margin, 0);
    double y = margin;
    for (MultiImageTileItem* tile : std::as_const(m_tiles)) {
        const QRectF b = tile->boundingRect();
        tile->setPos(margin + (widest - b.width()) / 2, y);
        y += b.height() + spacing;
    }
    // Takes back the spacing added after the last tile, so the bottom margin equals the top one.
    if (y > margin + spacing)
        y -= spacing;
    else
        y = margin;
    m_layout.setHeight(y + margin);
}

QGraphicsItem* MultiImageContainer::itemAt(int index) const
{
    if (index < 0 || index >= m_tiles.size())
        return nullptr;
    return m_tiles[index];
}

bool MultiImageContainer::setCurrentIndex(int index)
{
    if (index == m_currentIndex || index < 0 || index >= m_tiles.size())
        return false;
    if (m_currentIndex >= 0 && m_currentIndex < m_tiles.size())
        m_tiles[m_currentIndex]->setSelected(false);
    m_currentIndex = index;
    m_tiles[index]->setSelected(true);
    emit currentIndexChanged(index);
    return true;
}

QSize MultiImageContainer::currentImageSize() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_tiles.size())
        return QSize();
    return m_tiles[m_currentIndex]->image().size();
}

int MultiImageContainer::indexAt(const QPointF& pos) const
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        // The whole bounding rectangle counts as a hit, including the blank beside a narrow
        // picture; a point in a margin or between two tiles gives -1.
        if (m_tiles[i]->boundingRect().contains(m_tiles[i]->mapFromParent(pos)))
            return i;
    }
    return -1;
}

void MultiImageContainer::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const int i = indexAt(event->pos());
    if (i >= 0)
        setCurrentIndex(i);
    QGraphicsObject::mousePressEvent(event);
}

QImage MultiImageContainer::renderToImage(const QSize& maxSize) const
{
    const QSize layoutSize = m_layout.size().toSize();
    if (m_tiles.isEmpty() || layoutSize.isEmpty())
        return QImage();
    QSize target = layoutSize;
    // Only shrinks: a 200x215 layout bounded by 100x100 becomes 93x100, and the factor is 93 / 200
    // = 0.465. An invalid or empty maxSize keeps the layout's own size.
    if (maxSize.isValid() && !maxSize.isEmpty() &&
        (target.width() > maxSize.width() || target.height() > maxSize.height()))
        target = target.scaled(maxSize, Qt::KeepAspectRatio);
    const double factor = double(target.width()) / m_layout.width();
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(factor, factor);
    for (MultiImageTileItem* tile : m_tiles) {
        p.save();
        p.translate(tile->pos());
        // The tiles paint their current state, so a selection frame or hover mark shows up in the
        // rendered image too.
        tile->paint(&p, nullptr, nullptr);
        p.restore();
    }
    p.end();
    return out;
}
