/*
 * Lays out and paints a grid of equally wide page cells and turns clicks into page activations.
 * Changes of zoom, page sizes, pixel ratio or widget size lead to relayout(), which settles the
 * cell width, then the column count, then calls onTransformChanged(); resetPaintSource() builds
 * rows and cell positions from those two values. drawPage() and drawPlaceholder() share
 * drawPageOverlay() for tint, frames and number, and request a render when a picture is missing or
 * too small. After a zoom, a flag holds back the sharper renders until a timer fires.
 */
#include "viewers/pdf/overview/pdfoverviewviewport.h"

#include "uikit/themes/apptheme.h"
#include "viewers/pdf/pdflog.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Relative comparison, so rounding noise does not count as a zoom change: 1.0 and 1.0 + 1e-13 are
// equal, 1.0 and 1.1 are not. If one side is zero, only an exact match passes.
bool fuzzyEqual(double a, double b)
{
    return a == b || std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}
} // namespace

PDFOverviewViewport::PDFOverviewViewport(quint8 viewerIndex, QWidget* parent)
    : PDFViewport4Thumbnail(QLatin1String("[vp.overview]"), viewerIndex, parent)
{
    style().cacheCount = 128;
    style().shadows = true;
    style().selectionWidth = 0.0;
    transform().spacing = 12.0;
    setMouseTracking(true);
    // Must be set before updateCellWidth() below, which multiplies by it.
    m_dpr = devicePixelRatioF();
    m_zoomTimer.setSingleShot(true);
    m_zoomTimer.setInterval(kZoomSettleMs);
    connect(&m_zoomTimer, &QTimer::timeout, this, &PDFOverviewViewport::onZoomTimeout);
    updateCellWidth();
}

PDFOverviewViewport::~PDFOverviewViewport() = default;

QString PDFOverviewViewport::serverName() const
{
    // Process id and viewer index together keep the names of two running processes, or of two
    // viewers in one process, apart.
    return QStringLiteral("Glim_PDFServer_Overview_%1_%2").arg(QCoreApplication::applicationPid()).arg(viewerIndex());
}

double PDFOverviewViewport::gap() const
{
    return transform().spacing * transform().devicePixelRatio;
}

// Sets both inputs of the column count: the cell width and the ratio that gap() reads. With zoom
// 1.5 and a device ratio of 2 the cell is 160 * 1.5 * 2 = 480. The 96/72 factor makes the spacing
// of 12 a gap of 16 at device ratio 1.
void PDFOverviewViewport::updateCellWidth()
{
    setPageWidth(int(std::lround(kBaseCellWidth * m_zoom * m_dpr)));
    transform().devicePixelRatio = m_dpr * 96.0 / 72.0;
}

int PDFOverviewViewport::columnsForWidth() const
{
    const int n = pageCount();
    if (n <= 0)
        return 1;
    // The parent's width is what the user sees; this widget's own width can follow from the layout
    // and is only the fallback without a parent.
    const double W = parentWidget() ? parentWidget()->width() : width();
    const double g = gap();
    const double cell = pageWidth();
    if (cell + g <= 0)
        return 1;
    // One gap is taken off first, then each column costs a cell plus a gap: for width 1000, cell
    // 160 and gap 16, 984 / 176 gives 5 columns. The result never exceeds the page count and never
    // falls below 1, even when a cell is wider than the view.
    return std::max(1, std::min(n, int(std::max(0.0, W - g) / (cell + g))));
}

void PDFOverviewViewport::relayout()
{
    // The order matters: columnsForWidth() reads the page width and gap set here, and
    // resetPaintSource() reads m_columns.
    updateCellWidth();
    m_columns = columnsForWidth();
    m_laidOutCellWidth = pageWidth();
    // The earlier flag value is put back rather than cleared, so a caller that had already set it
    // does not lose it.
    const bool was = isZooming();
    setZooming(true);
    onTransformChanged();
    setZooming(was);
    update();
}

void PDFOverviewViewport::setPageSizes(const QList<QSize>& sizes)
{
    // An unchanged list is skipped only if a layout exists; while geos() is empty the same sizes
    // still go through.
    if (sizes == pageSizes() && !geos().isEmpty())
        return;
    PDFViewport::setPageSizes(sizes);
    relayout();
}

void PDFOverviewViewport::refreshLayout()
{
    updateCellWidth();
    // Compares against what the last relayout() stored. With cell 160, gap 16 and enough pages,
    // widths 896 to 1071 all give five columns, so a resize within that range needs no new layout.
    if (columnsForWidth() != m_columns || pageWidth() != m_laidOutCellWidth)
        relayout();
}

bool PDFOverviewViewport::setZoom(double zoom)
{
    if (fuzzyEqual(zoom, m_zoom))
        return true;
    m_zoom = zoom;
    relayout();
    m_zoomingCells = true;
    // Starting a running single-shot timer restarts it, so the wait counts from the last zoom
    // step, not the first.
    m_zoomTimer.start();
    update();
    return false;
}

void PDFOverviewViewport::onZoomTimeout()
{
    m_zoomingCells = false;
    update();
}

void PDFOverviewViewport::setDevicePixelRatio(double ratio)
{
    m_dpr = ratio;
    refreshLayout();
}

void PDFOverviewViewport::setCurrentPage(int page)
{
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    update();
}

void PDFOverviewViewport::setSelectedPage(int page)
{
    setSelectedPageValue(page);
    update();
}

QRectF PDFOverviewViewport::pageRect(int page) const
{
    for (const PageGeo& g : geos()) {
        if (g.index == page)
            return geoRect(g);
    }
    return QRectF();
}

int PDFOverviewViewport::pageAtViewCenter() const
{
    if (geos().isEmpty() || !parentWidget())
        return -1;
    // The parent's centre is mapped into this widget's coordinates, the ones geoRect() is compared
    // in, so the result follows the scroll position.
    const QPointF p = mapFromParent(parentWidget()->rect().center());
    int best = geos().first().index;
    double bestDist = std::numeric_limits<double>::max();
    for (const PageGeo& g : geos()) {
        const QRectF r = geoRect(g);
        if (r.contains(p))
            return g.index;
        // The centre may fall in a gap or beside a short row. The page with the nearest centre
        // wins then; squared distances are enough for comparing.
        const QPointF d = r.center() - p;
        const double dist = d.x() * d.x() + d.y() * d.y();
        if (dist < bestDist) {
            bestDist = dist;
            best = g.index;
        }
    }
    return best;
}

double PDFOverviewViewport::rowHeight(int page) const
{
    for (const PageGeo& g : geos()) {
        if (g.index == page && g.row >= 0 && g.row < rows().size())
            return rows()[g.row].height;
    }
    // Estimate for a page without a row, 224 for a 160-pixel cell, so callers get a usable height
    // before the first layout.
    return pageWidth() * 1.4;
}

void PDFOverviewViewport::resetPaintSource(int, double spacingPx, double, int pageCount, QList<PageGeo>& geoList,
                                           QSizeF& contentSize)
{
    if (pageWidth() <= 0 || pageCount <= 0)
        return;
    QList<QSize> sizes;
    sizes.reserve(pageCount);
    for (int i = 0; i < pageCount; ++i) {
        QSize s = pageSize(i, 1.0);
        if (s.isValid() && !s.isEmpty())
            s.scale(pageWidth(), 999999, Qt::KeepAspectRatio);
        else
            s = QSize(pageWidth(), 0);
        sizes.append(s);
    }
    const PageLayout layout = layoutPages(sizes, spacingPx, 0, m_columns, true);
    QList<PageRow>& rowList = mutableRows();
    // Both lists are expected to arrive empty; leftovers are logged and dropped so that old cells
    // cannot mix with new ones.
    if (!rowList.isEmpty() || !geoList.isEmpty()) {
        GLIM_ERROR(lcPdf) << rowList.size() << geoList.size();
        rowList.clear();
        geoList.clear();
    }
    rowList = layout.rows;
    geoList.reserve(layout.placements.size());
    for (const PagePlacement& p : layout.placements) {
        geoList.append(PageGeo{p.index, p.rect.y(),
                               QSize(int(std::lround(p.rect.width())), int(std::lround(p.rect.height()))), p.rect.x(),
                               p.row});
    }
    contentSize = layout.contentSize;
}

void PDFOverviewViewport::drawPlaceholder(QPainter* painter, const QRectF& rect, int page, int paintIndex, int rotate)
{
    const auto it = images().constFind(page);
    if (it == images().constEnd()) {
        drawChecker(painter, rect);
        drawPageOverlay(painter, rect, page);
        // This request does not wait for a zoom to settle, since the page has no picture to
        // stretch meanwhile.
        if (canRequestRender())
            requestRender(page, paintIndex, rotate,
                          QSize(int(std::lround(rect.width())), int(std::lround(rect.height()))));
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    drawPage(painter, rect, page, it.value());
}

void PDFOverviewViewport::drawPage(QPainter* painter, const QRectF& rect, int page, const QImage& image)
{
    painter->drawImage(rect, image);
    drawPageOverlay(painter, rect, page);
    recordDrawn(page, rect);
    // Without this exit each zoom step could request renders at sizes the next step makes useless.
    if (m_zoomingCells)
        return;
    // Up to 15 percent of stretching is accepted. A 160-pixel picture is kept in a 176-pixel cell,
    // as the limit is 184, but is requested again at 192. Shrinking never triggers a request.
    const bool needsSharperImage = rect.width() > 0 && rect.width() > 1.15 * image.width();
    if (canRequestRender() && needsSharperImage)
        requestRender(page, page, 0, QSize(int(std::lround(rect.width())), int(std::lround(rect.height()))));
}

void PDFOverviewViewport::drawPageOverlay(QPainter* painter, const QRectF& rect, int page)
{
    const double s = transform().devicePixelRatio;
    drawTint(painter, rect);
    QColor frame = style().selectionColor;
    if (!frame.isValid())
        frame = app_theme::getColor(1);
    const bool selected = page == selectedPage();
    if (selected) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(frame, std::max(2.0, 2 * s), Qt::SolidLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(-s, -s, s, s));
        painter->restore();
    }
    if (m_currentPage >= 0 && page == m_currentPage) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(frame, std::max(1.5, 1.5 * s), Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        // A page can carry both frames. The solid one reaches 2 * s outside the page, so the
        // dashed one moves out to 3.5 * s to stay clear of it; alone it sits at 1.5 * s.
        const double grow = (selected ? 3.5 : 1.5) * s;
        painter->drawRect(rect.adjusted(-grow, -grow, grow, grow));
        painter->restore();
    }
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    QColor text = selected ? selectedLabelColor() : labelColor();
    if (!text.isValid())
        text = selected ? frame : QColor(128, 128, 128, 200);
    QFont f = painter->font();
    f.setPixelSize(std::max(10, int(std::lround(11 * s))));
    f.setBold(selected);
    painter->setFont(f);
    // Page indexes start at 0, the printed numbers at 1.
    const QString number = QString::number(page + 1);
    const QFontMetricsF fm(f);
    const double tw = fm.horizontalAdvance(number);
    const double th = fm.height();
    const double bw = tw + 2 * 6 * s;
    const double bh = th + 2 * 2 * s;
    // Centred near the bottom edge, with padding of 6 * s at the sides and 2 * s above and below
    // the text, and lifted 6 * s off the edge.
    const QRectF badge(rect.center().x() - bw / 2, rect.bottom() - bh - 6 * s, bw, bh);
    QPainterPath path;
    path.addRoundedRect(badge, 3 * s, 3 * s);
    painter->fillPath(path, style().darkMode ? QColor(30, 30, 30, 190) : QColor(255, 255, 255, 210));
    painter->setPen(text);
    painter->drawText(badge, Qt::AlignCenter, number);
    painter->restore();
}

void PDFOverviewViewport::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    // Pressing another button while the left one is held clears the flag, which cancels the click.
    // The event is ignored so that the parent sees the press too.
    m_leftPressed = event->button() == Qt::LeftButton;
    event->ignore();
}

void PDFOverviewViewport::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_leftPressed && event->button() == Qt::LeftButton &&
                       (event->position().toPoint() - m_pressPos).manhattanLength() < 4;
    m_leftPressed = false;
    if (click) {
        // The hit test gives a position in geos(), which has to be translated into the page index
        // before it is emitted.
        const int slot = geoIndexAt(event->position());
        if (slot >= 0 && slot < geos().size())
            emit sigPageActivated(geos()[slot].index);
    }
    event->accept();
}

void PDFOverviewViewport::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a second release after a double click; with the flag cleared, that release does not
    // activate the page again.
    m_leftPressed = false;
    event->ignore();
}

void PDFOverviewViewport::mouseMoveEvent(QMouseEvent* event)
{
    // Hover moves arrive without a pressed button only because the constructor enables mouse
    // tracking. During a drag the cursor is left alone.
    if (event->buttons() == Qt::NoButton)
        setCursor(geoIndexAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->ignore();
}

void PDFOverviewViewport::leaveEvent(QEvent* event)
{
    unsetCursor();
    PDFViewport4Thumbnail::leaveEvent(event);
}

void PDFOverviewViewport::resizeEvent(QResizeEvent* event)
{
    // If the layout run resizes this widget, the nested call skips the layout instead of
    // recursing.
    if (!m_inResize) {
        m_inResize = true;
        refreshLayout();
        m_inResize = false;
    }
    QWidget::resizeEvent(event);
}
