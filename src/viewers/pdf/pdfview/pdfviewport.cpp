#include "viewers/pdf/pdfview/pdfviewport.h"

#include "viewers/pdf/pdfium/qpdfium.h"
#include "viewers/pdf/pdflog.h"

#include <QGestureEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A page shown larger than this (a poster at full size) is rendered at the largest size of its shape within it and
// drawn enlarged: 256 MiB of pixels, against an empty page when the render would exceed any picture's bound.
constexpr qint64 kShownPageMaxPixels = qint64(1) << 26;

QSize shownPageRenderSize(const QSize& shown)
{
    return boundedPageRenderSize(shown, kShownPageMaxPixels);
}

constexpr int kZoomPaintGapMs = 300;

int roundAway(double v)
{
    return int(std::lround(v));
}

QSize roundSize(const QSizeF& s)
{
    return QSize(roundAway(s.width()), roundAway(s.height()));
}
} // namespace

PDFViewport::PDFViewport(QLatin1String logTag, QWidget* parent) : QWidget(parent), m_logTag(logTag)
{
    grabGesture(Qt::SwipeGesture);
    connect(&m_selectionFade, &PdfSelectionFade::sigTick, this, [this] {
        if (!m_zooming)
            update();
    });
}

PDFViewport::~PDFViewport() = default;

void PDFViewport::setPageSizes(const QList<QSize>& sizes)
{
    m_pageSizes = sizes;
    m_links.clear();
    m_searchHits.clear();
}

QSize PDFViewport::pageBaseSize(int page) const
{
    if (page < 0 || page >= m_pageSizes.size())
        return QSize();
    return m_pageSizes[page];
}

QSize PDFViewport::pageSize(int page, double scalePx) const
{
    if (m_pageSizes.isEmpty() || page < 0 || page >= m_pageSizes.size()) {
        GLIM_ERROR(lcPdf) << "PDFViewport::pageSize - invalid page or empty sizes:" << page << scalePx;
        return QSize();
    }
    const QSize& s = m_pageSizes[page];
    return QSize(roundAway(s.width() * scalePx), roundAway(s.height() * scalePx));
}

void PDFViewport::setPagesPerRow(int n)
{
    n = std::max(1, n);
    if (n == m_pagesPerRow)
        return;
    m_pagesPerRow = n;
    onTransformChanged();
}

void PDFViewport::onTransformChanged()
{
    if (m_pageSizes.isEmpty())
        return;
    PDF_LOG(m_logTag) << "onTransformChanged";
    bumpGeneration();
    m_geos.clear();
    m_rows.clear();
    const double scalePx = m_transform.scale * m_transform.devicePixelRatio;
    const double spacingPx = m_transform.spacing * m_transform.devicePixelRatio;
    QSizeF content(0, spacingPx);
    resetPaintSource(m_transform.rotate, spacingPx, scalePx, pageCount(), m_geos, content);
    m_contentSize = content;
    setMinimumSize(roundSize(content));
    m_drawnRects.clear();
    if (m_transform.rotate != m_lastRotate) {
        m_cache.clear();
        m_lastRotate = m_transform.rotate;
    } else if (!m_zooming) {
        dropMismatchedImages(scalePx, 0.3);
    }
    update();
    PDF_LOG(m_logTag) << "onTransformChanged done";
    emit sigReseted();
}

void PDFViewport::resetPaintSource(int rotate, double spacingPx, double scalePx, int count, QList<PageGeo>& geos,
                                   QSizeF& contentSize)
{
    QList<QSize> sizes;
    sizes.reserve(count);
    const bool quarter = isQuarterTurn(rotate);
    for (int i = 0; i < count; ++i) {
        QSize s = pageSize(i, scalePx);
        if (quarter)
            s.transpose();
        sizes.append(s);
    }
    const PageLayout layout = layoutPages(sizes, spacingPx, rotate, m_pagesPerRow, false);
    m_rows = layout.rows;
    geos.reserve(count);
    for (const PagePlacement& p : layout.placements)
        geos.append(PageGeo{p.index, p.rect.y(), roundSize(p.rect.size()), p.rect.x(), p.row});
    contentSize = layout.contentSize;
}

QRectF PDFViewport::geoRect(const PageGeo& g) const
{
    const double contentWidth = m_contentSize.width() > 0 ? m_contentSize.width() : double(minimumWidth());
    return QRectF(QPointF(g.left + (width() - contentWidth) * 0.5, g.top), QSizeF(g.size));
}

PageRow PDFViewport::rowAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return PageRow{};
    return m_rows[row];
}

int PDFViewport::rowIndexAt(double y) const
{
    // Last row whose top is at most y.
    auto it = std::upper_bound(m_rows.cbegin(), m_rows.cend(), y, [](double v, const PageRow& r) { return v < r.top; });
    return int(it - m_rows.cbegin()) - 1;
}

int PDFViewport::firstGeoIndexAt(int y) const
{
    const int r = rowIndexAt(y);
    int next = r + 1;
    if (r >= 0 && y < m_rows[r].top + m_rows[r].height)
        next = r;
    if (next >= m_rows.size())
        return int(m_geos.size());
    auto it =
        std::lower_bound(m_geos.cbegin(), m_geos.cend(), next, [](const PageGeo& g, int row) { return g.row < row; });
    return int(it - m_geos.cbegin());
}

int PDFViewport::geoIndexAt(const QPointF& point) const
{
    const int r = rowIndexAt(point.y());
    if (r < 0)
        return -1;
    auto it =
        std::lower_bound(m_geos.cbegin(), m_geos.cend(), r, [](const PageGeo& g, int row) { return g.row < row; });
    for (; it != m_geos.cend() && it->row == r; ++it) {
        if (geoRect(*it).contains(point))
            return int(it - m_geos.cbegin());
    }
    return -1;
}

int PDFViewport::pageAt(const QPointF& point) const
{
    if (hitTestsWholeRows()) {
        for (const PageGeo& g : m_geos) {
            if (QRectF(0, g.top, width(), g.size.height()).contains(point))
                return g.index;
        }
        return -1;
    }
    for (auto it = m_drawnRects.cbegin(); it != m_drawnRects.cend(); ++it) {
        if (it.value().contains(point))
            return it.key();
    }
    return -1;
}

QSize PDFViewport::rowPageSize(int page) const
{
    const bool quarter = isQuarterTurn(m_transform.rotate);
    auto base = [this, quarter](int p) {
        QSize s = pageBaseSize(p);
        if (quarter)
            s.transpose();
        return s;
    };
    int row = -1;
    for (const PageGeo& g : m_geos) {
        if (g.index == page) {
            row = g.row;
            break;
        }
    }
    if (row < 0)
        return base(page);
    int w = 0;
    int h = 0;
    for (const PageGeo& g : m_geos) {
        if (g.row != row)
            continue;
        const QSize s = base(g.index);
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    return QSize(w, h);
}

glim_pdf::PdfLink PDFViewport::linkAt(const QPointF& point)
{
    const int i = geoIndexAt(point);
    if (i < 0)
        return glim_pdf::PdfLink{};
    const PageGeo& g = m_geos[i];
    if (!m_links.isKnown(g.index)) {
        if (m_links.markRequested(g.index))
            emit sigLinksRequest(g.index);
        return glim_pdf::PdfLink{};
    }
    return m_links.linkAt(g.index, point, geoRect(g), QSizeF(pageBaseSize(g.index)), m_transform.rotate);
}

void PDFViewport::onLinksReady(int page_index, const QList<glim_pdf::PdfLink>& links, quint64 gen)
{
    if (gen != m_generation) {
        PDF_LOG(m_logTag) << "stale links generation" << gen << "->" << m_generation << page_index;
        return;
    }
    m_links.store(page_index, links);
    emit sigLinksChanged(page_index);
}

void PDFViewport::setSearchMatches(const QList<glim_pdf::PdfSearchMatch>& matches)
{
    m_searchHits.set(matches);
    update();
}

void PDFViewport::setCurrentMatch(int index)
{
    if (m_searchHits.setCurrent(index))
        update();
}

void PDFViewport::clearSearchMatches()
{
    if (m_searchHits.clear())
        update();
}

void PDFViewport::setPaintReady(bool ready)
{
    if (ready == m_paintReady)
        return;
    m_paintReady = ready;
    if (ready)
        update();
}

void PDFViewport::setScrolling(bool scrolling)
{
    if (scrolling == m_scrolling)
        return;
    m_scrolling = scrolling;
    update();
}

bool PDFViewport::canRequestRender() const
{
    if (!m_paintReady || m_scrollAnimating || m_scrolling)
        return false;
    return !m_zooming || !m_zoomPaintClock.isValid() || m_zoomPaintClock.elapsed() > kZoomPaintGapMs;
}

void PDFViewport::requestRender(int page, int paintIndex, int rotate, const QSize& shown)
{
    const QSize size = shownPageRenderSize(shown);
    if (!m_cache.addPending(page, m_generation, size))
        return;
    PDF_LOG(m_logTag) << "request render for page" << page << "paint index" << paintIndex << "rotate" << rotate;
    emit sigRenderRequest(page, paintIndex, m_generation, m_style.annotations, m_style.darkMode, rotate, size);
}

quint64 PDFViewport::bumpGeneration()
{
    ++m_generation;
    m_links.forgetRequests();
    emit sigGenerationChanged(m_generation);
    return m_generation;
}

void PDFViewport::onPageReady(int page_index, int paint_index, quint64 render_generation, const QImage& image)
{
    m_cache.settlePending(page_index, render_generation);
    if (image.isNull()) {
        PDF_LOG(m_logTag) << "render failed or null image returned, page:" << page_index;
        return;
    }
    if (render_generation != m_generation) {
        PDF_LOG(m_logTag) << "stale render generation" << render_generation << "->" << m_generation << page_index;
        return;
    }
    if (paint_index < 0 || paint_index >= m_geos.size()) {
        PDF_LOG(m_logTag) << "invalid paint index" << paint_index << page_index;
        return;
    }
    if (m_geos[paint_index].index != page_index) {
        PDF_LOG(m_logTag) << "stale paint mapping" << page_index << paint_index << m_geos[paint_index].index;
        return;
    }
    if (image.size() != shownPageRenderSize(m_geos[paint_index].size)) {
        PDF_LOG(m_logTag) << "size changed while rendering" << image.size() << "->" << m_geos[paint_index].size
                          << page_index;
        update();
        return;
    }
    storeImage(page_index, image);
    update();
    if (!m_firstRenderDone) {
        m_firstRenderDone = true;
        emit sigFirstRenderDone();
    }
}

void PDFViewport::onStyleChanged()
{
    PDF_LOG(m_logTag) << "onStyleChanged";
    bumpGeneration();
    m_cache.clear();
    m_drawnRects.clear();
    update();
}

// ---- The image cache ---------------------------------------------------------------------------------------------

void PDFViewport::storeImage(int page, const QImage& image)
{
    m_cache.store(page, image, m_style.cacheCount, m_style.cacheBudget, m_drawnRects);
}

void PDFViewport::dropMismatchedImages(double scalePx, double tolerance)
{
    if (m_pageSizes.isEmpty())
        return;
    const bool quarter = isQuarterTurn(m_transform.rotate);
    m_cache.dropMismatched(
        [&](int page) {
            QSize expected = pageSize(page, scalePx);
            if (quarter)
                expected.transpose();
            return expected;
        },
        tolerance);
}

// ---- Painting ----------------------------------------------------------------------------------------------------

void PDFViewport::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    m_paintArea = dirty;
    painter.fillRect(dirty, m_style.background);
    if (m_geos.isEmpty())
        return;
    m_drawnRects.clear();
    drawShadows(&painter, dirty);
    const int n = int(m_geos.size());
    const int first = firstGeoIndexAt(dirty.top());
    if (first >= n)
        return;
    const bool main = kind() == PdfViewportKind::Main;
    for (int i = first; i < n; ++i) {
        const PageGeo& g = m_geos[i];
        const PageRow row = rowAt(g.row);
        if (row.top + row.height <= dirty.top())
            continue;
        if (row.top >= dirty.bottom())
            break;
        const QRectF rect = geoRect(g);
        const QSize size = roundSize(rect.size());
        const auto img = m_cache.images().constFind(g.index);
        if (img != m_cache.images().constEnd() && img->size() == shownPageRenderSize(size))
            drawPage(&painter, rect, g.index, img.value());
        else
            drawPlaceholder(&painter, rect, g.index, i, m_transform.rotate);
        if (main && !m_searchHits.isEmpty())
            drawSearchHits(&painter, rect, g.index);
    }
    if (main && m_pageGapMode != QLatin1String("default")) {
        const bool quarter = isQuarterTurn(m_transform.rotate);
        const double gap = m_transform.spacing * m_transform.devicePixelRatio;
        for (int j = first; j < n - 1; ++j) {
            const PageGeo& a = m_geos[j];
            const PageGeo& b = m_geos[j + 1];
            const bool sameRow = a.row == b.row;
            const bool stacked = sameRow && quarter;
            if (sameRow && !stacked)
                continue;
            const PageRow row = rowAt(a.row);
            const double y =
                stacked ? row.top + (row.height - (m_pagesPerRow - 1) * gap) / m_pagesPerRow : row.top + row.height;
            if (y > dirty.bottom())
                break;
            if (y >= dirty.top())
                drawDivider(&painter, y, row.width, m_pageGapMode);
        }
    }
    markZoomPaint();
}

void PDFViewport::markZoomPaint()
{
    if (m_zooming)
        m_zoomPaintClock.restart();
}

void PDFViewport::drawTint(QPainter* painter, const QRectF& rect)
{
    if (m_style.eyeCareMode)
        painter->fillRect(rect, m_style.eyeCareTint);
    else if (m_style.darkMode)
        painter->fillRect(rect, m_style.darkTint);
}

void PDFViewport::drawPage(QPainter* painter, const QRectF& rect, int page, const QImage& image)
{
    painter->drawImage(rect, image);
    drawTint(painter, rect);
    if (page == m_selectedPage && m_style.selectionWidth != 0)
        drawSelection(painter, rect, m_style.selectionWidth * m_transform.devicePixelRatio * selectionProgress());
    m_drawnRects.insert(page, rect);
}

void PDFViewport::drawPlaceholder(QPainter* painter, const QRectF& rect, int page, int paintIndex, int rotate)
{
    drawChecker(painter, rect);
    drawTint(painter, rect);
    if (canRequestRender())
        requestRender(page, paintIndex, rotate, roundSize(rect.size()));
}

void PDFViewport::drawChecker(QPainter* painter, const QRectF& rect)
{
    const QRectF area = m_paintArea.isEmpty() ? QRectF(this->rect()) : QRectF(m_paintArea);
    const int glyph = m_style.glyphSize == 0
                          ? 0
                          : std::max(1, int(m_transform.devicePixelRatio * m_transform.scale * m_style.glyphSize));
    PdfPageDecor::drawChecker(painter, rect, area, glyph, m_style.glyphColor);
}

void PDFViewport::drawShadows(QPainter* painter, const QRect& dirty)
{
    if (!m_style.shadows)
        return;
    const int s = pageShadowSize(m_transform.spacing * m_transform.devicePixelRatio);
    if (s == 0 || m_geos.isEmpty())
        return;
    int i = firstGeoIndexAt(dirty.top());
    while (i > 0) {
        const PageRow row = rowAt(m_geos[i - 1].row);
        if (row.top + row.height + s > dirty.top())
            --i;
        else
            break;
    }
    for (; i < m_geos.size(); ++i) {
        const PageGeo& g = m_geos[i];
        if (rowAt(g.row).top - s > dirty.bottom())
            break;
        drawShadow(painter, geoRect(g), quint16(s));
    }
}

void PDFViewport::drawShadow(QPainter* painter, const QRectF& page, quint16 thickness)
{
    const ShadowParams params = kind() == PdfViewportKind::Main ? kMainShadow : kSideShadow;
    m_decor.drawShadow(painter, page, thickness, params, m_style.shadowColor, m_transform.devicePixelRatio);
}

void PDFViewport::drawSelection(QPainter* painter, const QRectF& page, double w)
{
    const QColor& c = m_style.selectionColor;
    if (m_pageGapMode != QLatin1String("default") && kind() == PdfViewportKind::Main) {
        painter->fillRect(QRectF(page.x() - w, page.y(), w, page.height()), c);
        painter->fillRect(QRectF(page.right(), page.y(), w, page.height()), c);
        return;
    }
    painter->fillRect(QRectF(page.x() - w, page.y() - w, page.width() + 2 * w, w), c);
    painter->fillRect(QRectF(page.x() - w, page.bottom(), page.width() + 2 * w, w), c);
    painter->fillRect(QRectF(page.x() - w, page.y(), w, page.height()), c);
    painter->fillRect(QRectF(page.right(), page.y(), w, page.height()), c);
}

void PDFViewport::startSelectionAnimation()
{
    if (kind() != PdfViewportKind::Main || m_selectedPage < 0 || m_style.selectionWidth <= 0)
        return;
    m_selectionFade.start();
    update();
}

void PDFViewport::drawSearchHits(QPainter* painter, const QRectF& rect, int page)
{
    m_searchHits.draw(painter, rect, page, QSizeF(pageBaseSize(page)), m_transform.rotate);
}

void PDFViewport::drawDivider(QPainter* painter, double y, double rowWidth, const QString& style)
{
    const double cx = width() / 2.0;
    PdfPageDecor::drawDivider(painter, cx - rowWidth / 2, cx + rowWidth / 2, y, style, m_style.shadowColor,
                              m_transform.devicePixelRatio);
}
