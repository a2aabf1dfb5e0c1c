#include "viewers/pdf/pdfview/pdfviewport.h"

#include "uikit/themes/apptheme.h"
#include "viewers/pdf/pdfium/qpdfium.h"
#include "viewers/pdf/pdflog.h"

#include <QGestureEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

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

constexpr int kSelectionFadeMs = 200;
constexpr int kZoomPaintGapMs = 300;

int roundAway(double v)
{
    return int(std::lround(v));
}

QSize roundSize(const QSizeF& s)
{
    return QSize(roundAway(s.width()), roundAway(s.height()));
}

void addStops(QLinearGradient& g, const QColor& base, int alpha, double t0, double t1)
{
    static constexpr double factors[5] = {1, 0.44, 0.14, 0.03, 0};
    for (int i = 0; i < 5; ++i) {
        QColor c = base;
        c.setAlpha(int(alpha * factors[i]));
        g.setColorAt(std::clamp(t0 + i * 0.25 * (t1 - t0), 0.0, 1.0), c);
    }
}
} // namespace

PDFViewport::PDFViewport(QLatin1String logTag, QWidget* parent) : QWidget(parent), m_logTag(logTag)
{
    grabGesture(Qt::SwipeGesture);
    m_selectionTimer.setInterval(16);
    connect(&m_selectionTimer, &QTimer::timeout, this, &PDFViewport::onSelectionTick);
}

PDFViewport::~PDFViewport() = default;

void PDFViewport::setPageSizes(const QList<QSize>& sizes)
{
    m_pageSizes = sizes;
    m_links.clear();
    m_linksRequested.clear();
    m_searchMatches.clear();
    m_currentMatch = -1;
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
        m_images.clear();
        m_cachedBytes = 0;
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
    const auto it = m_links.constFind(g.index);
    if (it == m_links.constEnd()) {
        if (!m_linksRequested.contains(g.index)) {
            m_linksRequested.insert(g.index);
            emit sigLinksRequest(g.index);
        }
        return glim_pdf::PdfLink{};
    }
    const QRectF target = geoRect(g);
    const QSizeF base(pageBaseSize(g.index));
    for (const glim_pdf::PdfLink& link : it.value()) {
        if (link.kind == 0)
            continue;
        if (mapPageRect(link.rect, target, base, m_transform.rotate).contains(point))
            return link;
    }
    return glim_pdf::PdfLink{};
}

void PDFViewport::onLinksReady(int page_index, const QList<glim_pdf::PdfLink>& links, quint64 gen)
{
    if (gen != m_generation) {
        PDF_LOG(m_logTag) << "stale links generation" << gen << "->" << m_generation << page_index;
        return;
    }
    m_linksRequested.remove(page_index);
    m_links.insert(page_index, links);
    emit sigLinksChanged(page_index);
}

void PDFViewport::setSearchMatches(const QList<glim_pdf::PdfSearchMatch>& matches)
{
    m_searchMatches = matches;
    update();
}

void PDFViewport::setCurrentMatch(int index)
{
    if (index == m_currentMatch)
        return;
    m_currentMatch = index;
    update();
}

void PDFViewport::clearSearchMatches()
{
    if (m_searchMatches.isEmpty() && m_currentMatch == -1)
        return;
    m_searchMatches.clear();
    m_currentMatch = -1;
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
    const auto it = m_pending.constFind(page);
    if (it != m_pending.constEnd() && it->generation == m_generation && it->size == size)
        return;
    m_pending.insert(page, PendingRender{m_generation, size});
    PDF_LOG(m_logTag) << "request render for page" << page << "paint index" << paintIndex << "rotate" << rotate;
    emit sigRenderRequest(page, paintIndex, m_generation, m_style.annotations, m_style.darkMode, rotate, size);
}

quint64 PDFViewport::bumpGeneration()
{
    ++m_generation;
    m_linksRequested.clear();
    emit sigGenerationChanged(m_generation);
    return m_generation;
}

void PDFViewport::onPageReady(int page_index, int paint_index, quint64 render_generation, const QImage& image)
{
    const auto it = m_pending.find(page_index);
    if (it != m_pending.end() && it->generation == render_generation)
        m_pending.erase(it);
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
    m_images.clear();
    m_cachedBytes = 0;
    m_drawnRects.clear();
    update();
}

// ---- The image cache ---------------------------------------------------------------------------------------------

void PDFViewport::storeImage(int page, const QImage& image)
{
    auto old = m_images.find(page);
    if (old != m_images.end()) {
        m_cachedBytes -= imageBytes(old.value());
        m_images.erase(old);
    }
    if (m_images.size() >= m_style.cacheCount) {
        for (auto it = m_images.begin(); it != m_images.end(); ++it) {
            if (m_drawnRects.contains(it.key()))
                continue;
            m_cachedBytes -= imageBytes(it.value());
            m_images.erase(it);
            break;
        }
    }
    m_images.insert(page, image);
    m_cachedBytes += imageBytes(image);
    trimCache(page);
}

void PDFViewport::trimCache(int keepPage)
{
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (m_images.size() <= m_style.cacheCount && m_cachedBytes <= m_style.cacheBudget)
            return;
        if (it.key() == keepPage || m_drawnRects.contains(it.key())) {
            ++it;
            continue;
        }
        m_cachedBytes -= imageBytes(it.value());
        it = m_images.erase(it);
    }
}

void PDFViewport::dropMismatchedImages(double scalePx, double tolerance)
{
    if (m_pageSizes.isEmpty())
        return;
    const bool quarter = isQuarterTurn(m_transform.rotate);
    for (auto it = m_images.begin(); it != m_images.end();) {
        QSize expected = pageSize(it.key(), scalePx);
        if (quarter)
            expected.transpose();
        const double ratio = expected.width() > 0 ? double(it.value().width()) / expected.width() : 0.0;
        if (ratio < 1 - tolerance || ratio > 1 + tolerance) {
            m_cachedBytes -= imageBytes(it.value());
            it = m_images.erase(it);
        } else {
            ++it;
        }
    }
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
        const auto img = m_images.constFind(g.index);
        if (img != m_images.constEnd() && img->size() == shownPageRenderSize(size))
            drawPage(&painter, rect, g.index, img.value());
        else
            drawPlaceholder(&painter, rect, g.index, i, m_transform.rotate);
        if (main && !m_searchMatches.isEmpty())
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
    const QSize size = roundSize(rect.size());
    if (size.isEmpty())
        return;
    // Only the part this paint shows: a page can be far larger than any window, and nothing page-sized is made here.
    const QRectF area = m_paintArea.isEmpty() ? QRectF(this->rect()) : QRectF(m_paintArea);
    const QRectF shown = QRectF(rect.topLeft(), QSizeF(size)).intersected(area);
    if (shown.isEmpty())
        return;
    painter->save();
    painter->setClipRect(shown, Qt::IntersectClip);
    painter->setOpacity(painter->opacity() * 0.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(pdfCheckerTile(1.0)));
    painter->setBrushOrigin(rect.topLeft());
    painter->drawRect(shown);
    if (m_style.glyphSize != 0) {
        painter->setOpacity(painter->opacity() * 2.0);
        painter->setPen(m_style.glyphColor);
        painter->setFont(app_theme::iconFont(
            std::max(1, int(m_transform.devicePixelRatio * m_transform.scale * m_style.glyphSize))));
        painter->drawText(QRectF(rect.topLeft(), QSizeF(size)), Qt::AlignCenter, QString(app_theme::iconChar(0xF1C1)));
    }
    painter->restore();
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
    if (thickness == 0)
        return;
    const double s = thickness;
    const ShadowParams params = kind() == PdfViewportKind::Main ? kMainShadow : kSideShadow;
    const auto pieces = pageShadowRects(page, s);
    const QColor& c = m_style.shadowColor;

    QLinearGradient left(pieces[0].right(), pieces[0].top(), pieces[0].left(), pieces[0].top());
    addStops(left, c, params.sideAlpha, 0, 1);
    painter->fillRect(pieces[0], left);

    QLinearGradient right(pieces[1].left(), pieces[1].top(), pieces[1].right(), pieces[1].top());
    addStops(right, c, params.sideAlpha, 0, 1);
    painter->fillRect(pieces[1], right);

    QLinearGradient top(pieces[2].left(), pieces[2].bottom(), pieces[2].left(), pieces[2].top());
    addStops(top, c, params.topAlpha, 0, params.topReach);
    painter->fillRect(pieces[2], top);

    const double solid = std::clamp(m_transform.devicePixelRatio / s, 0.0, 0.25);
    QLinearGradient bottom(page.left(), page.bottom(), page.left(), page.bottom() + s);
    QColor first = c;
    first.setAlpha(params.bottomAlpha);
    bottom.setColorAt(0, first);
    addStops(bottom, c, params.bottomAlpha, solid, 1);
    painter->fillRect(pieces[3], bottom);

    for (quint8 k = 0; k < 4; ++k)
        painter->drawImage(pieces[4 + k].topLeft(), m_shadowCorners.corner(k, thickness, solid, c, params));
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
    m_selectionClock.restart();
    m_selectionTimer.start();
    update();
}

void PDFViewport::onSelectionTick()
{
    if (m_selectionClock.elapsed() >= kSelectionFadeMs)
        m_selectionTimer.stop();
    if (!m_zooming)
        update();
}

double PDFViewport::selectionProgress() const
{
    if (!m_selectionClock.isValid())
        return 1.0;
    const double x = m_selectionClock.elapsed() / double(kSelectionFadeMs);
    if (x >= 1)
        return 1.0;
    return 0.3 + 0.7 * (1 - std::pow(1 - x, 3));
}

void PDFViewport::drawSearchHits(QPainter* painter, const QRectF& rect, int page)
{
    if (m_searchMatches.isEmpty())
        return;
    auto it = std::lower_bound(m_searchMatches.cbegin(), m_searchMatches.cend(), page,
                               [](const glim_pdf::PdfSearchMatch& m, int p) { return m.page < p; });
    if (it == m_searchMatches.cend() || it->page != page)
        return;
    const QSizeF base(pageBaseSize(page));
    if (base.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen currentPen(QColor(230, 90, 0, 220), 1.0);
    currentPen.setCosmetic(true);
    for (; it != m_searchMatches.cend() && it->page == page; ++it) {
        const bool current = int(it - m_searchMatches.cbegin()) == m_currentMatch;
        for (const QRectF& r : it->rects) {
            const QRectF target = mapPageRect(r, rect, base, m_transform.rotate);
            if (current) {
                painter->fillRect(target, QColor(255, 140, 0, 180));
                painter->setPen(currentPen);
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(target);
            } else {
                painter->fillRect(target, QColor(255, 255, 0, 102));
            }
        }
    }
    painter->restore();
}

void PDFViewport::drawDivider(QPainter* painter, double y, double rowWidth, const QString& style)
{
    const double cx = width() / 2.0;
    const double x1 = cx - rowWidth / 2;
    const double x2 = cx + rowWidth / 2;
    const double dpr = m_transform.devicePixelRatio;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QColor colour = m_style.shadowColor;
    if (style == QLatin1String("solid_divider")) {
        colour.setAlpha(100);
        QPen pen(colour, 1.0);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawLine(QPointF(x1, y), QPointF(x2, y));
    } else if (style == QLatin1String("dashed_divider")) {
        colour.setAlpha(140);
        QPen pen(colour, 1.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setDashPattern({0.1, 4.0});
        painter->setPen(pen);
        painter->drawLine(QPointF(x1, y), QPointF(x2, y));
    } else if (style == QLatin1String("wavy_divider")) {
        colour.setAlpha(120);
        QPen pen(colour, std::max(1.0, dpr));
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const double amp = 1.2 * dpr;
        const double wave = 14 * dpr;
        const double span = x2 - x1;
        const int n = std::max(1, roundAway(span / wave));
        const double seg = span / n;
        QPainterPath path(QPointF(x1, y));
        for (int i = 0; i < n; ++i) {
            const double xa = x1 + i * seg;
            const double xb = xa + seg;
            const double mid = xa + seg / 2;
            const double d = (i % 2 == 0) ? -amp : amp;
            path.cubicTo(QPointF(xa + seg / 4, y + d), QPointF(xa + seg / 4, y + d), QPointF(mid, y + d / 2));
            path.cubicTo(QPointF(mid + seg / 4, y), QPointF(mid + seg / 4, y), QPointF(xb, y));
        }
        painter->drawPath(path);
    }
    painter->restore();
}

// ---- Shared helpers ----------------------------------------------------------------------------------------------

QPixmap pdfCheckerTile(double s)
{
    const int cell = std::max(2, roundAway(8 * s));
    const int tile = 2 * cell;
    const QString key = QStringLiteral("glim.pdf.checker.%1").arg(cell);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = QPixmap(tile, tile);
    pm.fill(QColor(255, 255, 255, 0));
    {
        QPainter p(&pm);
        p.fillRect(QRect(0, 0, tile, tile), QColor(255, 255, 255, 96));
        p.fillRect(QRect(0, 0, cell, cell), QColor(0, 0, 0, 36));
        p.fillRect(QRect(cell, cell, cell, cell), QColor(0, 0, 0, 36));
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

double painterScale(QPainter* painter)
{
    if (!painter)
        return 1.0;
    const QTransform t = painter->worldTransform();
    const double sx = std::hypot(t.m11(), t.m21());
    const double sy = std::hypot(t.m22(), t.m12());
    return std::max(1.0, std::max(sx, sy));
}

qint64 imageBytes(const QImage& image)
{
    if (image.isNull())
        return 0;
    return qint64(image.bytesPerLine()) * image.height();
}
