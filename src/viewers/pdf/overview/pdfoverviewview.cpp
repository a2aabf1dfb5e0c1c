/*
 * Shows a document's pages as a zoomable grid with a floating toolbar. The viewport holds the
 * pages, their layout and two separate marks, the selected and the current page; the view turns
 * keys, toolbar clicks and page activations into calls on it and keeps the scroll position in
 * step. Zoom steps run through setZoomLevel(), which saves the place in view before the layout
 * changes and restores it afterwards. Geometry of the toolbar depends on the device pixel ratio
 * and the scroll bar, so placeToolbar() runs again whenever one of them changes.
 */
#include "viewers/pdf/overview/pdfoverviewview.h"

#include "uikit/themes/apptheme.h"
#include "viewers/pdf/overview/pdfoverviewviewport.h"
#include "viewers/pdf/pdflog.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/sidebar/pdfrenderserver.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using glim_pdf::color::ColorKey;

namespace {
// Relative comparison to about twelve digits. Against zero the tolerance shrinks to nothing, so
// only an exact match passes there.
bool fuzzyEqual(double a, double b)
{
    return a == b || std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Looks the text up in the fixed context "PdfViewer", where its translations must be filed.
QString pdfTr(const char* text)
{
    return QCoreApplication::translate("PdfViewer", text);
}
} // namespace

// ---- Toolbar -----------------------------------------------------------------------------------------------------

PDFOverviewToolbarWgt::PDFOverviewToolbarWgt(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Neither the toolbar nor its buttons take focus, so the page grid keeps its keyboard control
    // after a click.
    setFocusPolicy(Qt::NoFocus);
    m_shadow = new QGraphicsDropShadowEffect(this);
    m_shadow->setBlurRadius(10);
    m_shadow->setColor(QColor(0, 0, 0, 40));
    m_shadow->setOffset(0, 2);
    setGraphicsEffect(m_shadow);
    buildButtons();
}

PDFOverviewToolbarWgt::~PDFOverviewToolbarWgt() = default;

void PDFOverviewToolbarWgt::buildButtons()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(4);
    m_back = addToolButton(0xE927, pdfTr("Back to reading view"));
    m_locate = addToolButton(0xF004, pdfTr("Locate Current Page"));
    m_zoomIn = addToolButton(0xE91C, pdfTr("Zoom In"));
    m_zoomOut = addToolButton(0xE92C, pdfTr("Zoom Out"));
    connect(m_back, &QToolButton::clicked, this, &PDFOverviewToolbarWgt::sigBackClicked);
    connect(m_locate, &QToolButton::clicked, this, &PDFOverviewToolbarWgt::sigLocateClicked);
    connect(m_zoomIn, &QToolButton::clicked, this, &PDFOverviewToolbarWgt::sigZoomInClicked);
    connect(m_zoomOut, &QToolButton::clicked, this, &PDFOverviewToolbarWgt::sigZoomOutClicked);
    applyScale();
}

QToolButton* PDFOverviewToolbarWgt::addToolButton(int glyph, const QString& toolTip)
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(QString(app_theme::iconChar(glyph)));
    button->setToolTip(toolTip);
    m_layout->addWidget(button);
    return button;
}

// Sizes are computed from the unscaled values and not from the present ones, so repeated changes
// don't pile up rounding errors. A scale of 1.5 gives buttons of 42, margins of 6 and glyphs of
// 24. The view places the toolbar by hand, so adjustSize() has to fit it to its contents.
void PDFOverviewToolbarWgt::applyScale()
{
    const int side = int(std::lround(28 * m_scale));
    const int margin = int(std::lround(4 * m_scale));
    for (QToolButton* b : {m_back, m_locate, m_zoomIn, m_zoomOut}) {
        if (!b)
            continue;
        b->setFixedSize(side, side);
        b->setFont(app_theme::iconFont(int(std::lround(16 * m_scale))));
    }
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(margin);
    adjustSize();
}

// The width changes here, so the caller has to place the toolbar again, as updateDPR() does.
void PDFOverviewToolbarWgt::setScale(double s)
{
    m_scale = s;
    m_shadow->setBlurRadius(10 * s);
    m_shadow->setOffset(0, 2 * s);
    applyScale();
}

void PDFOverviewToolbarWgt::setZoomEnabled(bool zoomIn, bool zoomOut)
{
    m_zoomIn->setEnabled(zoomIn);
    m_zoomOut->setEnabled(zoomOut);
}

void PDFOverviewToolbarWgt::setLocateEnabled(bool enabled)
{
    m_locate->setEnabled(enabled);
}

void PDFOverviewToolbarWgt::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Half a pixel of inset keeps the 1-pixel outline, which is centred on the edge, inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(app_theme::getColor(29), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(app_theme::getColor(27));
    p.drawRoundedRect(r, 6 * m_scale, 6 * m_scale);
    // The line separates navigation from zoom, halfway between the two buttons: at scale 1, locate
    // ends at 63 and zoom in starts at 68, so it runs at 65.5.
    if (m_locate && m_zoomIn) {
        const double y = (m_locate->geometry().bottom() + m_zoomIn->geometry().top()) / 2.0;
        const int inset = int(std::lround(6 * m_scale));
        p.setPen(QPen(app_theme::getColor(26), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawLine(QPointF(inset, y), QPointF(width() - inset, y));
    }
}

// ---- View --------------------------------------------------------------------------------------------------------

PDFOverviewView::PDFOverviewView(quint8 viewerIndex, QWidget* parent)
    : PDFView(QLatin1String("[v.overview]"), new PDFOverviewViewport(viewerIndex, parent), parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setProperty("is_readonly", true);
    if (auto* vp = overviewViewport())
        connect(vp, &PDFOverviewViewport::sigPageActivated, this, &PDFOverviewView::activatePage);
    m_toolbar = new PDFOverviewToolbarWgt(this);
    connect(m_toolbar, &PDFOverviewToolbarWgt::sigBackClicked, this, &PDFOverviewView::sigRequestClose);
    connect(m_toolbar, &PDFOverviewToolbarWgt::sigLocateClicked, this, &PDFOverviewView::locateSelectedPage);
    connect(m_toolbar, &PDFOverviewToolbarWgt::sigZoomInClicked, this, &PDFOverviewView::zoomInStep);
    connect(m_toolbar, &PDFOverviewToolbarWgt::sigZoomOutClicked, this, &PDFOverviewView::zoomOutStep);
    // A changed range can show or hide the scroll bar, which moves the toolbar and decides whether
    // locating makes sense.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &PDFOverviewView::placeToolbar);
    updateZoomButtons();
    applyColors();
}

PDFOverviewView::~PDFOverviewView() = default;

// Null if the viewport is of another type, which is why callers test the result.
PDFOverviewViewport* PDFOverviewView::overviewViewport() const
{
    return qobject_cast<PDFOverviewViewport*>(pdfViewport());
}

void PDFOverviewView::loadFile(const QString& path, const QString& password)
{
    // The zoom is set directly instead of through setZoomLevel(), so no scroll position of the
    // former document is carried over. Level and factor have to match, as the next zoom step
    // counts on from the level.
    m_zoomLevel = 5;
    if (auto* vp = overviewViewport())
        vp->setZoom(1.0);
    updateZoomButtons();
    PDFView::loadFile(path, password);
    update4Style();
    if (auto* vp = overviewViewport())
        vp->loadDocument(path, password);
}

void PDFOverviewView::setPageSizes(const QList<QSize>& sizes)
{
    if (auto* vp = overviewViewport())
        vp->setPageSizes(sizes);
}

// Moves the mark without scrolling, unlike setCurrentPage().
void PDFOverviewView::setSelectedPage(int page)
{
    if (auto* vp = overviewViewport())
        vp->setSelectedPage(page);
}

void PDFOverviewView::setCurrentPage(int page)
{
    if (auto* vp = overviewViewport()) {
        vp->setCurrentPage(page);
        ensurePageVisible(page);
    }
}

void PDFOverviewView::syncStyle(quint8 darkMode, quint8 eyeCareMode)
{
    style().darkMode = darkMode != 0;
    style().eyeCareMode = eyeCareMode != 0;
    applyColors();
}

// Colours are fetched again on each call, so this must run after a theme change. The toolbar looks
// up its own colours while painting and just needs a repaint.
void PDFOverviewView::applyColors()
{
    auto& st = style();
    st.selectionColor = glim_pdf::color::getColor(ColorKey::Selection);
    st.shadowColor = glim_pdf::color::getColor(ColorKey::PageShadow);
    st.background = QBrush(glim_pdf::color::getColor(ColorKey::PanelBackground), Qt::SolidPattern);
    st.eyeCareTint = glim_pdf::color::getColor(ColorKey::EyeCareTint);
    st.darkTint = glim_pdf::color::getColor(ColorKey::DarkTint);
    if (auto* vp = overviewViewport()) {
        vp->setLabelColors(glim_pdf::color::getColor(ColorKey::PageLabel),
                           glim_pdf::color::getColor(ColorKey::SelectedPageLabel));
    }
    update4Style();
    if (m_toolbar)
        m_toolbar->update();
}

// The order matters: placeToolbar() takes its margin from the viewport's ratio and the position
// from the toolbar's scaled width.
void PDFOverviewView::updateDPR(double ratio)
{
    if (auto* vp = overviewViewport())
        vp->setDevicePixelRatio(ratio);
    if (m_toolbar) {
        m_toolbar->setScale(ratio);
        placeToolbar();
    }
}

int PDFOverviewView::pageCount() const
{
    auto* vp = overviewViewport();
    return vp ? vp->pageCount() : 0;
}

// Falls back to 1 and not 0, so the result can serve as a divisor.
int PDFOverviewView::columnCount() const
{
    auto* vp = overviewViewport();
    return vp ? vp->columns() : 1;
}

int PDFOverviewView::currentPage() const
{
    auto* vp = overviewViewport();
    return vp ? vp->currentPage() : -1;
}

QRectF PDFOverviewView::pageRect(int page) const
{
    auto* vp = overviewViewport();
    return vp ? vp->pageRect(page) : QRectF();
}

// Levels are indexes from 0 to 10 into overviewZoomLevels, and others are clamped. The early
// return compares the real factor too, since loadFile() sets it without going through here.
void PDFOverviewView::setZoomLevel(int level)
{
    auto* vp = overviewViewport();
    if (!vp)
        return;
    level = std::clamp(level, 0, 10);
    if (level == m_zoomLevel && fuzzyEqual(vp->zoom(), overviewZoomLevels[level]))
        return;
    m_zoomLevel = level;
    // Has to come before setZoom(), which changes the page rectangles the anchor is measured
    // against.
    const OverviewScrollAnchor anchor = captureScrollAnchor();
    vp->setZoom(overviewZoomLevels[level]);
    // Without a page at the centre of the view the selected page is shown instead, or page 0 if
    // none is selected. The inner max() keeps the upper limit from dropping below the lower one
    // when there are no pages.
    if (anchor.page < 0)
        ensurePageVisible(std::clamp(vp->selectedPage(), 0, std::max(0, vp->pageCount() - 1)));
    else
        restoreScrollAnchor(anchor);
    updateZoomButtons();
}

void PDFOverviewView::zoomInStep()
{
    if (m_zoomLevel < 10)
        setZoomLevel(m_zoomLevel + 1);
}

void PDFOverviewView::zoomOutStep()
{
    if (m_zoomLevel >= 1)
        setZoomLevel(m_zoomLevel - 1);
}

void PDFOverviewView::updateZoomButtons()
{
    if (m_toolbar)
        m_toolbar->setZoomEnabled(m_zoomLevel<10, m_zoomLevel> 0);
}

// Records which page lies at the centre of the view and how far that centre is from the page's
// own, in page heights, so that it holds at any zoom. Scrolled to 500 in a view 600 high, the
// centre is 800; a page centred at 750 and 200 high gives an offset of 0.25.
OverviewScrollAnchor PDFOverviewView::captureScrollAnchor() const
{
    OverviewScrollAnchor anchor;
    auto* vp = overviewViewport();
    if (!vp)
        return anchor;
    const int page = vp->pageAtViewCenter();
    if (page < 0)
        return anchor;
    anchor.page = page;
    const QRectF r = vp->pageRect(page);
    if (!r.isValid() || r.height() <= 0)
        return anchor;
    anchor.offset = (verticalScrollBar()->value() + viewport()->height() / 2.0 - r.center().y()) / r.height();
    return anchor;
}

// Reverses the capture: if that page is now 400 high and centred at 1500, the bar goes to 1500 +
// 100 - 300 = 1300. The result is false only when the bar's range cut the value off; with nothing
// to restore it is true, so that no retry follows.
bool PDFOverviewView::restoreScrollAnchorOnce(const OverviewScrollAnchor& anchor)
{
    auto* vp = overviewViewport();
    QScrollBar* bar = verticalScrollBar();
    if (!vp || anchor.page < 0 || !bar)
        return true;
    const QRectF r = vp->pageRect(anchor.page);
    if (!r.isValid())
        return true;
    const int value = int(std::lround(r.center().y() + anchor.offset * r.height() - viewport()->height() / 2.0));
    bar->setValue(value);
    return bar->value() == value;
}

// After a zoom the bar's range may still be the old one, so a failed attempt is repeated once when
// control returns to the event loop. The second result is ignored, as a position past the end
// stays cut off. Passing this as context drops the call if the view is destroyed first.
void PDFOverviewView::restoreScrollAnchor(const OverviewScrollAnchor& anchor)
{
    if (!restoreScrollAnchorOnce(anchor))
        QTimer::singleShot(0, this, [this, anchor] { restoreScrollAnchorOnce(anchor); });
}

// Asks for the page centre with margins of half the page plus 10 pixels, so a page of 200 by 300
// needs 110 and 160 around its centre.
void PDFOverviewView::ensurePageVisible(int page)
{
    const QRectF r = pageRect(page);
    if (!r.isValid())
        return;
    ensureVisible(int(std::lround(r.center().x())), int(std::lround(r.center().y())),
                  int(std::lround(r.width() / 2 + 10)), int(std::lround(r.height() / 2 + 10)));
}

// Prefers the selected page, then the current one, then the first. The page found also becomes the
// current one, so the arrow keys go on from there.
void PDFOverviewView::locateSelectedPage()
{
    auto* vp = overviewViewport();
    if (!vp || vp->pageCount() <= 0)
        return;
    const int n = vp->pageCount();
    int page = 0;
    if (vp->selectedPage() >= 0 && vp->selectedPage() < n)
        page = vp->selectedPage();
    else if (vp->currentPage() >= 0 && vp->currentPage() < n)
        page = vp->currentPage();
    vp->setCurrentPage(page);
    centerOnPage(page);
}

// Serves both the viewport's signal and the Enter key. The current page is set before the signal
// goes out, so receivers already find it updated.
void PDFOverviewView::activatePage(int page)
{
    auto* vp = overviewViewport();
    if (!vp || page < 0 || page >= vp->pageCount())
        return;
    vp->setCurrentPage(page);
    emit sigPageActivated(page);
}

void PDFOverviewView::keyPressEvent(QKeyEvent* event)
{
    auto* vp = overviewViewport();
    if (!vp || vp->pageCount() <= 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int n = vp->pageCount();
    // Row and column are found by dividing by this, so it may not be 0.
    const int c = std::max(1, vp->columns());
    int b = 0;
    // Keys start from the current page, else from the selected one, else from page 0.
    if (vp->currentPage() >= 0)
        b = vp->currentPage();
    else if (vp->selectedPage() >= 0 && vp->selectedPage() < n)
        b = vp->selectedPage();
    int t = b;
    const int key = event->key();
    // At least one row, so paging still moves when a row is taller than the view. A view of 900
    // with rows of 260 and gaps of 20 gives 3.
    auto rowsPerScreen = [&] { return std::max(1, int(viewport()->height() / (vp->rowHeight(b) + vp->gap()))); };
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomInStep();
        return;
    case Qt::Key_Minus:
        zoomOutStep();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activatePage(b);
        return;
    case Qt::Key_Home:
        t = 0;
        break;
    case Qt::Key_End:
        t = n - 1;
        break;
    case Qt::Key_Left:
        t = std::max(0, b - 1);
        break;
    case Qt::Key_Right:
        t = std::min(b + 1, n - 1);
        break;
    case Qt::Key_Up:
        t = b >= c ? b - c : b;
        break;
    case Qt::Key_Down:
        // With 11 pages in 4 columns, Down from page 7 has no page below it and lands on 10, the
        // last one; from page 9, already in the last row, it stays.
        t = (b / c < (n - 1) / c) ? std::min(b + c, n - 1) : b;
        break;
    case Qt::Key_PageUp: {
        const int k = rowsPerScreen();
        t = std::min(c * std::max(0, b / c - k) + b % c, n - 1);
        break;
    }
    case Qt::Key_PageDown: {
        const int k = rowsPerScreen();
        // Keeps the column and stops at the last row. With 11 pages, 4 columns and 3 rows per
        // screen, page 3 aims at row 2, column 3, which is 11, and is cut to 10.
        t = std::min(c * std::min(b / c + k, (n - 1) / c) + b % c, n - 1);
        break;
    }
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // An unmoved target still counts if it isn't the current page yet, as when the keys start from
    // the selection. Home and End always go through, so they scroll their page back into view.
    if (t != b || t != vp->currentPage() || key == Qt::Key_Home || key == Qt::Key_End)
        setCurrentPage(t);
}

void PDFOverviewView::wheelEvent(QWheelEvent* event)
{
    // Accepting the event without acting on it keeps Ctrl and wheel from scrolling here or
    // reaching a parent widget.
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    PDFView::wheelEvent(event);
}

void PDFOverviewView::showEvent(QShowEvent* event)
{
    PDFView::showEvent(event);
    // The layout is refreshed before the toolbar is placed, as it can change the scroll bar the
    // placement depends on.
    if (auto* vp = overviewViewport())
        vp->refreshLayout();
    placeToolbar();
}

void PDFOverviewView::resizeEvent(QResizeEvent* event)
{
    PDFView::resizeEvent(event);
    placeToolbar();
}

// Puts the toolbar in the top right corner, left of the scroll bar if that is visible. At scale 1,
// a view of 800 with a bar of 12 and a toolbar of 36 gives x = 800 - 12 - 36 - 16 = 736. In a
// narrow view x stops at the margin, so the left edge stays in sight.
void PDFOverviewView::placeToolbar()
{
    if (!m_toolbar)
        return;
    auto* vp = overviewViewport();
    const double s = vp ? vp->devicePixelRatio() : devicePixelRatioF();
    const int margin = int(std::lround(16 * s));
    const int w = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    m_toolbar->move(std::max(margin, width() - w - m_toolbar->width() - margin), margin);
    m_toolbar->raise();
    // Locating is offered only while there is something to scroll.
    m_toolbar->setLocateEnabled(verticalScrollBar() && verticalScrollBar()->maximum() > 0);
}
