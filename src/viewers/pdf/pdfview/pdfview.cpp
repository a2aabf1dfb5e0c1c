/*
 * Wraps a PDFViewport in a scroll area and turns wheel, mouse and method calls into changes of its
 * scale, rotation, scroll position and selected page. A change of scale or turn is written into
 * the viewport's transform first, then update4Transform lays the pages out, and only then is the
 * scroll position restored. Two single-shot timers mark the end of a wheel zoom and of scrolling,
 * so that work such as dropping unsuitable images or reporting the current page waits for a pause.
 * Link hovering follows both pointer moves and scrolling.
 */
#include "viewers/pdf/pdfview/pdfview.h"

#include "uikit/themes/materialtooltip.h"
#include "viewers/pdf/pdflog.h"
#include "viewers/picture/wheelscroll.h"

#include <QApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kZoomDebounceMs = 80;
constexpr int kScrollIdleMs = 200;

// The tolerance is relative, about 1e-12 at scale 1.0, so rounding noise in a recomputed fit does
// not cause another layout.
bool scalesEqual(double a, double b)
{
    return a == b || std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Position as a share of the range: value 300 of maximum 1200 gives 0.25. A missing bar or an
// empty range gives 0, which also avoids dividing by zero.
double barRatio(const QScrollBar* bar)
{
    if (!bar || bar->maximum() <= 0)
        return 0;
    return double(bar->value()) / bar->maximum();
}
} // namespace

PDFView::PDFView(QLatin1String tag, QWidget* parent)
    : QScrollArea(parent), m_viewport(new PDFViewport(tag, nullptr)), m_logTag(tag)
{
    init();
}

PDFView::PDFView(QLatin1String tag, PDFViewport* viewport, QWidget* parent)
    : QScrollArea(parent), m_viewport(viewport), m_logTag(tag)
{
    m_viewport->prepare();
    init();
}

PDFView::~PDFView() = default;

void PDFView::init()
{
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setAutoFillBackground(true);
    setWidgetResizable(true);
    // The scroll area takes ownership here, which is why the viewport can be created without a
    // parent and the destructor has nothing to delete.
    setWidget(m_viewport);

    m_viewport->setMouseTracking(true);
    // Mouse events over the pages reach the viewport widget first, so hovering and tooltips are
    // handled through this filter. Without mouse tracking, moves would arrive only while a button
    // is held.
    m_viewport->installEventFilter(this);
    connect(m_viewport, &PDFViewport::sigReseted, this, [this] { adjustSize(); });
    // Links can arrive while the pointer already rests on a page, with no mouse move to follow, so
    // the hover state is worked out again.
    connect(m_viewport, &PDFViewport::sigLinksChanged, this, [this](int) { refreshLinkHover(); });
    m_scrollIdleTimer.setInterval(kScrollIdleMs);
    m_scrollIdleTimer.setSingleShot(true);
    connect(&m_scrollIdleTimer, &QTimer::timeout, this, &PDFView::onScrollIdle);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PDFView::onScrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &PDFView::onScrolled);
    // A negative ratio means that no interactive zoom is in progress.
    m_savedScrollRatio = -1;
    m_zoomTimer.setSingleShot(true);
    connect(&m_zoomTimer, &QTimer::timeout, this, &PDFView::onZoomSettled);
}

void PDFView::loadFile(const QString&, const QString&) {}

// Does not emit sigSelectedChanged; mouseReleaseEvent does that itself for selections made by the
// user. The animation starts only if the page really changes, so selecting the same page again
// does not replay it.
void PDFView::setSelectedPage(int page, bool animate)
{
    const bool changed = page != m_viewport->selectedPage();
    m_viewport->setSelectedPageValue(page);
    if (changed && animate)
        m_viewport->startSelectionAnimation();
    m_viewport->update();
}

// Only stores the values; laying the pages out with them is left to update4Transform.
void PDFView::setTransform(const PdfViewTransform& transform)
{
    m_transformCopy = transform;
    m_viewport->transform() = transform;
}

void PDFView::setPageSizes(const QList<QSize>& sizes)
{
    m_viewport->setPageSizes(sizes);
    // The first sizes need a layout started from here; later calls just hand the new sizes to the
    // viewport.
    if (!m_pagesPlaced) {
        m_pagesPlaced = true;
        m_viewport->onTransformChanged();
    }
}

void PDFView::update4Transform()
{
    PDF_LOG(m_logTag) << "update4Transform";
    m_viewport->onTransformChanged();
}

void PDFView::update4Style()
{
    PDF_LOG(m_logTag) << "update4Style";
    m_viewport->onStyleChanged();
}

// ---- Zoom and fit ------------------------------------------------------------------------------------------------

void PDFView::applyScale(double scale, double ratio)
{
    m_viewport->transform().scale = scale;
    update4Transform();
    // The bar's range may still be that of the old scale here, so the position is set once control
    // is back in the event loop. With ratio 0.25 and a maximum grown from 1200 to 1320, the bar
    // goes to 330.
    QTimer::singleShot(0, this, [this, ratio] {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(int(std::lround(ratio * bar->maximum())));
    });
    // Despite its name, the signal also follows zoomIn, zoomOut and other direct calls of zoom
    // that change the scale.
    emit sigZoomedByWheel();
}

// An interactive zoom is one step of a gesture that ends in onZoomSettled after a pause; any other
// call is complete in itself. Both clamp the scale first and skip the layout when it is already in
// effect.
void PDFView::zoom(double scale, bool interactive)
{
    scale = std::clamp(scale, kMinScale, kMaxScale);
    if (interactive) {
        // Only the first step of a gesture reads the bar. Later steps reuse that ratio, because
        // the bar may not have caught up with the previous layout and the position would drift.
        if (m_savedScrollRatio < 0)
            m_savedScrollRatio = barRatio(verticalScrollBar());
        m_pendingScale = scale;
        m_viewport->setZooming(true);
        if (!scalesEqual(m_viewport->transform().scale, scale))
            applyScale(scale, m_savedScrollRatio);
        // Starting a running timer restarts it, so the gesture settles 80 ms after its last step.
        m_zoomTimer.start(kZoomDebounceMs);
        return;
    }
    // Stopping the timer means onZoomSettled will not run for an interrupted gesture, so the
    // zooming flag and the saved ratio have to be reset here.
    m_zoomTimer.stop();
    m_viewport->setZooming(false);
    m_savedScrollRatio = -1;
    const double ratio = barRatio(verticalScrollBar());
    if (scalesEqual(m_viewport->transform().scale, scale))
        return;
    applyScale(scale, ratio);
}

void PDFView::onZoomSettled()
{
    PDF_LOG(m_logTag) << "timeout for zooming debounce";
    m_viewport->setZooming(false);
    const PdfViewTransform& t = m_viewport->transform();
    // Images are compared by device pixels, hence the product: scale 1.5 at a pixel ratio of 2 is
    // passed as 3.0.
    m_viewport->dropMismatchedImages(t.scale * t.devicePixelRatio, 0.3);
    m_viewport->update();
    m_savedScrollRatio = -1;
}

void PDFView::zoomIn(int steps)
{
    zoomSteps(steps, 1.1);
}

void PDFView::zoomOut(int steps)
{
    zoomSteps(steps, 0.9);
}

// Steps multiply: three steps in from 1.0 give 1.331. One in and one out give 0.99, not the
// starting scale. The result is clamped by zoom, and a count of zero or less does nothing.
void PDFView::zoomSteps(int steps, double factor)
{
    if (steps <= 0)
        return;
    double s = scale();
    for (int i = 0; i < steps; ++i)
        s *= factor;
    zoom(s, false);
}

double PDFView::fitWidthScale() const
{
    if (!viewport())
        return -1;
    const PdfViewTransform& t = m_viewport->transform();
    // A quarter turn swaps the sides, so a page's height lies across the window. The pages of a
    // row then stack vertically, which is why the width counts one page and fitHeightScale takes
    // the pages per row.
    const bool quarter = isQuarterTurn(t.rotate);
    int extent = 0;
    // The widest page decides, so that narrower ones fit too. Pages of 600 x 800 and 700 x 900
    // give 700 upright and 900 at a quarter turn.
    for (const QSize& s : m_viewport->pageSizes())
        extent = std::max(extent, quarter ? s.height() : s.width());
    const QScrollBar* vbar = verticalScrollBar();
    const double available = viewport()->width() - (vbar->isVisible() ? vbar->width() : 0);
    const int n = quarter ? 1 : m_viewport->pagesPerRow();
    return fitScale(available, n, t.spacing * t.devicePixelRatio, extent, t.devicePixelRatio);
}

// Unlike the width, this fits the row of the current page, or of page 0 while there is no current
// one. It returns -1 when there is nothing to measure, which fitWndHeight takes as a reason to
// leave the scale alone.
double PDFView::fitHeightScale() const
{
    if (!viewport())
        return -1;
    const int page = m_curPage < 0 ? 0 : m_curPage;
    if (m_viewport->pageSizes().isEmpty() || page >= m_viewport->pageCount())
        return -1;
    const QSize row = m_viewport->rowPageSize(page);
    if (row.height() <= 0)
        return -1;
    const PdfViewTransform& t = m_viewport->transform();
    const int n = isQuarterTurn(t.rotate) ? std::max(1, m_viewport->pagesPerRow()) : 1;
    return fitScale(viewport()->height(), n, t.spacing * t.devicePixelRatio, row.height(), t.devicePixelRatio);
}

void PDFView::fitWndWidth()
{
    const double s = fitWidthScale();
    const PdfViewTransform& t = m_viewport->transform();
    if (s <= 0) {
        const QScrollBar* vbar = verticalScrollBar();
        PDF_LOG(m_logTag) << "fit in width skipped, invalid available width" << (viewport() ? viewport()->width() : 0)
                          << (vbar->isVisible() ? vbar->width() : 0) << 2 * t.spacing * t.devicePixelRatio << t.scale
                          << s;
        return;
    }
    if (scalesEqual(s, t.scale))
        return;
    // Read once for both passes, since gotoPage runs updateCurPage and may change m_curPage in
    // between.
    const int page = m_curPage;
    PDF_LOG(m_logTag) << "fit in width" << t.scale << s << page;
    m_viewport->transform().scale = s;
    update4Transform();
    if (page >= 0)
        gotoPage(page, false);
    // The new layout can show or hide scroll bars and so change the available width. A single
    // second pass corrects for that; repeating until stable could swing between two scales.
    if (horizontalScrollBar()->isVisible()) {
        const double s2 = fitWidthScale();
        if (s2 > 0 && !scalesEqual(s2, m_viewport->transform().scale)) {
            PDF_LOG(m_logTag) << "fit in width refine" << m_viewport->transform().scale << s2;
            m_viewport->transform().scale = s2;
            update4Transform();
            if (page >= 0)
                gotoPage(page, false);
        }
    }
}

void PDFView::fitWndHeight()
{
    const int page = m_curPage < 0 ? 0 : m_curPage;
    if (m_viewport->pageSizes().isEmpty() || page >= m_viewport->pageCount()) {
        qCWarning(lcPdf) << "PDFView::fitWndHeight - invalid or empty page index:" << page;
        return;
    }
    const double s = fitHeightScale();
    if (s <= 0 || scalesEqual(s, scale()))
        return;
    m_viewport->transform().scale = s;
    update4Transform();
    gotoPage(page, false);
    // As for the width, one more pass is made if the vertical bar is still shown after the first
    // fit.
    if (verticalScrollBar()->isVisible()) {
        const double s2 = fitHeightScale();
        if (s2 > 0 && !scalesEqual(s2, scale())) {
            m_viewport->transform().scale = s2;
            update4Transform();
            gotoPage(page, false);
        }
    }
}

void PDFView::fitRealWidth()
{
    if (scalesEqual(scale(), 1.0))
        return;
    const int page = m_curPage;
    // The value -1 records that there was no horizontal bar. The view is then centred once the bar
    // appears: with a maximum of 400 it goes to 200. Otherwise the former share of the range is
    // restored.
    double ratio = -1;
    QScrollBar* hbar = horizontalScrollBar();
    if (hbar && hbar->isVisible())
        ratio = barRatio(hbar);
    m_viewport->transform().scale = 1.0;
    update4Transform();
    gotoPage(page, false);
    QTimer::singleShot(0, this, [this, ratio] {
        QScrollBar* bar = horizontalScrollBar();
        if (bar && bar->isVisible())
            bar->setValue(int(bar->maximum() * (ratio == -1 ? 0.5 : ratio)));
    });
}

void PDFView::rotateLeft()
{
    // Adding 270 rather than subtracting 90 keeps the angle from going negative, as C++ would give
    // -90 for -90 % 360. From 0 this yields 270, from 90 it yields 0.
    m_viewport->transform().rotate = (m_viewport->transform().rotate + 270) % 360;
    update4Transform();
    gotoPage(m_curPage, false);
}

void PDFView::rotateRight()
{
    m_viewport->transform().rotate = (m_viewport->transform().rotate + 90) % 360;
    update4Transform();
    gotoPage(m_curPage, false);
}

// ---- Page scrolling ----------------------------------------------------------------------------------------------

void PDFView::gotoPage(int page, bool animated)
{
    scrollToPage(page, animated, false);
}

void PDFView::centerOnPage(int page)
{
    scrollToPage(page, true, true);
}

void PDFView::scrollToPage(int page, bool animated, bool centred)
{
    const auto& geos = m_viewport->geos();
    if (page < 0 || page >= geos.size()) {
        GLIM_ERROR(lcPdf) << "page out of range" << page << geos.size();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    if (!bar->isVisible())
        return;
    // An earlier animation would go on writing to the bar and pull the view away from the new
    // target.
    stopScrollAnimation();
    int target = int(geos[page].top);
    if (centred) {
        // Half the height left over goes above the page: top 1000, view 800 and page 600 give 900.
        // For a page of 1000 the difference is negative and the target is 1100, the page's middle
        // again.
        target = target - (viewport()->height() - geos[page].size.height()) / 2;
        target = std::clamp(target, bar->minimum(), bar->maximum());
    }
    // When the bar is already at its target there is nothing to animate, and the direct path below
    // still updates the current page.
    if (animated && bar->value() != target) {
        auto* anim = new QPropertyAnimation(bar, "value", this);
        m_scrollAnimation = anim;
        connect(anim, &QPropertyAnimation::finished, this, &PDFView::onScrollAnimationFinished);
        anim->setEasingCurve(QEasingCurve::OutCirc);
        anim->setEndValue(target);
        // While this flag is set, updateCurPage reports nothing, so the pages passed on the way
        // are not announced one after another.
        m_viewport->setScrollAnimating(true);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    bar->setValue(target);
    updateCurPage();
    m_viewport->update();
}

void PDFView::stopScrollAnimation()
{
    if (m_scrollAnimation) {
        QPropertyAnimation* anim = m_scrollAnimation;
        m_scrollAnimation.clear();
        // Disconnected before stopping, so that an abandoned scroll cannot run
        // onScrollAnimationFinished. The flag which that handler would clear is therefore cleared
        // here, and updating the current page is left to the caller.
        anim->disconnect(this);
        anim->stop();
        delete anim;
        m_viewport->setScrollAnimating(false);
    }
}

void PDFView::onScrollAnimationFinished()
{
    // Must come before updateCurPage, which returns early while the flag is set.
    m_viewport->setScrollAnimating(false);
    updateCurPage();
    m_viewport->update();
}

void PDFView::scrollToPageRect(int page, const QRectF& rect)
{
    if (!m_viewport)
        return;
    const auto& geos = m_viewport->geos();
    auto it =
        std::find_if(geos.cbegin(), geos.cend(), [page](const PDFViewport::PageGeo& g) { return g.index == page; });
    if (it == geos.cend())
        return;
    const QRectF target = mapPageRect(rect, m_viewport->geoRect(*it), QSizeF(m_viewport->pageBaseSize(page)),
                                      m_viewport->transform().rotate);
    stopScrollAnimation();
    QScrollBar* vbar = verticalScrollBar();
    // The rectangle's middle is brought to the middle of the view: centre 2000 in a view 800 high
    // gives 1600, then limited to the bar's range.
    vbar->setValue(std::clamp(int(std::lround(target.center().y() - viewport()->height() / 2.0)), vbar->minimum(),
                              vbar->maximum()));
    QScrollBar* hbar = horizontalScrollBar();
    // Sideways the view moves only if part of the rectangle is out of sight, so going from one
    // place to the next does not shift a page that already shows it.
    if (target.left() < hbar->value() || target.right() > hbar->value() + viewport()->width()) {
        hbar->setValue(std::clamp(int(std::lround(target.center().x() - viewport()->width() / 2.0)), hbar->minimum(),
                                  hbar->maximum()));
    }
    updateCurPage();
    m_viewport->update();
}

void PDFView::updateCurPage()
{
    int p = m_viewport->firstGeoIndexAt(verticalScrollBar()->value());
    const int n = m_viewport->pageCount();
    // A position past the last page counts as the last one; a document without pages gives 0.
    if (p >= n)
        p = std::max(n - 1, 0);
    if (p == m_curPage || m_viewport->isScrollAnimating())
        return;
    m_curPage = p;
    emit sigCurPageChanged(p);
}

QList<VisiblePageRegion> PDFView::visiblePageRegions() const
{
    QList<VisiblePageRegion> out;
    if (!m_viewport)
        return out;
    const QRectF visible(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                         viewport()->height());
    for (const PDFViewport::PageGeo& g : m_viewport->geos()) {
        const QRectF r = m_viewport->geoRect(g);
        const QRectF i = r.intersected(visible);
        if (i.isEmpty())
            continue;
        // The region is relative to the page's own corner: a page at y 1000, seen from scroll
        // position 1200 in a view 500 high, gives y 200 and height 500, if the page reaches that
        // far.
        out.append(VisiblePageRegion{g.index, QRectF(i.x() - r.x(), i.y() - r.y(), i.width(), i.height()),
                                     QSizeF(g.size), m_viewport->transform().rotate});
    }
    return out;
}

QImage PDFView::selectedImage() const
{
    const int s = m_viewport->selectedPage();
    if (s < 0) {
        GLIM_ERROR(lcPdf) << "no selected page" << s;
        return QImage();
    }
    // A missing key gives a null image without adding an entry, so a selected page not rendered
    // yet ends in the error below.
    const QImage image = m_viewport->images().value(s);
    if (image.isNull()) {
        GLIM_ERROR(lcPdf) << "no cached image for the selected page" << s << m_viewport->images().keys();
        return QImage();
    }
    return image;
}

// ---- Scrolling state ---------------------------------------------------------------------------------------------

void PDFView::onScrolled()
{
    // Each change of either bar restarts the 200 ms wait, so onScrollIdle runs once the movement
    // has paused. The hover is refreshed right away, because the pages move under a resting
    // pointer without a mouse event.
    m_viewport->setScrolling(true);
    m_scrollIdleTimer.start();
    refreshLinkHover();
}

void PDFView::onScrollIdle()
{
    m_viewport->setScrolling(false);
    updateCurPage();
    PDF_LOG(m_logTag) << "timeout for scrolling";
    m_viewport->update();
}

// ---- Mouse, wheel and links --------------------------------------------------------------------------------------

void PDFView::wheelEvent(QWheelEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift is tested first and Alt second, so either one wins over Ctrl when held together with
    // it.
    if (mods & Qt::ShiftModifier) {
        scrollBarByWheelHorizontal(horizontalScrollBar(), event);
        event->accept();
        return;
    }
    if (mods & Qt::AltModifier) {
        scrollBarByWheelVertical(verticalScrollBar(), event);
        event->accept();
        return;
    }
    if (!(mods & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // While a gesture runs, steps build on the scale last asked for. One event is one step
    // whatever the size of its delta: 1.0, 1.1, 1.21.
    const double base = m_zoomTimer.isActive() ? m_pendingScale : scale();
    const int dy = event->angleDelta().y();
    double next;
    if (dy > 0) {
        if (base >= kMaxScale)
            return;
        next = std::min(base * 1.1, kMaxScale);
    } else if (dy < 0) {
        if (base <= kMinScale)
            return;
        next = std::max(base * 0.9, kMinScale);
    } else {
        GLIM_ERROR(lcPdf) << "wheel zoom without a vertical delta";
        return;
    }
    zoom(next, true);
}

void PDFView::mousePressEvent(QMouseEvent* event)
{
    MaterialToolTip::hideText();
    if (event->button() != Qt::LeftButton) {
        QScrollArea::mousePressEvent(event);
        return;
    }
    m_pressPos = event->position().toPoint();
    m_leftPressed = true;
    m_dragged = false;
    m_lastDragPos = m_pressPos;
}

void PDFView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_lastDragPos.isNull()) {
        QScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QPoint delta = pos - m_lastDragPos;
    m_lastDragPos = pos;
    // Once moved by more than 3 pixels, the press stays a drag even if the pointer returns to its
    // start, so it cannot end as a click on a link.
    if (!m_dragged && (pos - m_pressPos).manhattanLength() > 3)
        m_dragged = true;
    // Subtracting makes the page follow the pointer: dragging down by 10 lowers the scroll value
    // by 10.
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
}

void PDFView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Keeps the release that follows a double click from counting as a click on a link.
    m_leftPressed = false;
    QScrollArea::mouseDoubleClickEvent(event);
}

void PDFView::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollArea::mouseReleaseEvent(event);
    // Links and pages are looked up in the viewport's content coordinates, which differ from the
    // view's by the scroll position.
    const QPointF p = m_viewport->mapFromGlobal(event->globalPosition().toPoint());
    // Worked out before the press state is reset below, as it depends on it.
    const bool click = event->button() == Qt::LeftButton && m_leftPressed && !m_dragged &&
                       (event->position().toPoint() - m_pressPos).manhattanLength() < 4;
    m_lastDragPos = QPoint();
    m_pressPos = QPoint();
    m_dragged = false;
    m_leftPressed = false;
    if (click && m_viewport->kind() == PdfViewportKind::Main) {
        const glim_pdf::PdfLink link = m_viewport->linkAt(p);
        if (link.kind != 0) {
            // An activated link ends the handling here, so following it does not also select the
            // page beneath.
            emit sigLinkActivated(link);
            return;
        }
    }
    // A point outside the pages gives -1, which clears the selection, unless the viewport keeps
    // it; then the page equals the selected one and nothing is emitted.
    int page = m_viewport->pageAt(p);
    if (page == -1 && m_viewport->keepsSelectionOnEmptyClick())
        page = m_viewport->selectedPage();
    if (page != m_viewport->selectedPage()) {
        setSelectedPage(page, true);
        emit sigSelectedChanged(page);
    }
}

bool PDFView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_viewport)
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // With a button held the page is being dragged, and the hover state is left alone.
        if (me->buttons() == Qt::NoButton)
            updateLinkHover(me->position());
        break;
    }
    case QEvent::Leave:
        clearLinkHover();
        break;
    case QEvent::ToolTip:
        if (m_viewport->kind() == PdfViewportKind::Main) {
            auto* he = static_cast<QHelpEvent*>(event);
            const QString text = linkToolTipText(m_viewport->linkAt(he->pos()));
            if (text.isEmpty())
                MaterialToolTip::hideText();
            else
                MaterialToolTip::showTextAt(he->globalPos(), text, m_viewport, -1);
            // Consuming the event keeps Qt from showing its standard tooltip for the same text.
            return true;
        }
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

void PDFView::updateLinkHover(const QPointF& contentPos)
{
    if (m_viewport->kind() != PdfViewportKind::Main)
        return;
    const glim_pdf::PdfLink link = m_viewport->linkAt(contentPos);
    if (link.kind == 0) {
        clearLinkHover();
        return;
    }
    if (viewport()->cursor().shape() != Qt::PointingHandCursor)
        viewport()->setCursor(Qt::PointingHandCursor);
    const QString text = linkToolTipText(link);
    // On moving straight from one link to another, the old text is hidden at once rather than left
    // standing over the new link.
    if (m_viewport->toolTip() != text) {
        m_viewport->setToolTip(text);
        MaterialToolTip::hideText();
    }
}

void PDFView::clearLinkHover()
{
    if (m_viewport->kind() != PdfViewportKind::Main)
        return;
    m_viewport->setToolTip(QString());
    MaterialToolTip::hideText();
    if (viewport()->cursor().shape() != Qt::ArrowCursor)
        viewport()->unsetCursor();
}

void PDFView::refreshLinkHover()
{
    // During a drag the scroll bars change constantly, and the cursor and tooltip should not
    // flicker with them.
    if (QApplication::mouseButtons() != Qt::NoButton)
        return;
    const QPoint global = QCursor::pos();
    const QPoint local = viewport()->mapFromGlobal(global);
    if (viewport()->rect().contains(local))
        updateLinkHover(m_viewport->mapFromGlobal(global));
    else
        clearLinkHover();
}

void PDFView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so listeners of the signal find the scroll area already adjusted
    // to the new size.
    QScrollArea::resizeEvent(event);
    if (event->size() != event->oldSize())
        emit sigViewportResized();
}

// Kind 1 shows its address; kind 2 shows its zero-based page counted from one, so page 4 reads
// "Page 5". Anything else gives an empty text, on which the tooltip is hidden.
QString linkToolTipText(const glim_pdf::PdfLink& link)
{
    if (link.kind == 1)
        return link.url;
    if (link.kind == 2 && link.page >= 0)
        return QStringLiteral("Page %1").arg(link.page + 1);
    return QString();
}
