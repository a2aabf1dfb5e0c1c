/*
 * Drives a page view whose scale follows the width of the widget. Showing or resizing it
 * recomputes the page width, stores that in the viewport and has the transform applied again. A
 * load goes through the base view and then the viewport, whose result signal comes back here to
 * apply the colours and announce readiness. Calls meant for the thumbnail viewport go through a
 * qobject_cast and are skipped for another type.
 */
#include "viewers/pdf/sidebar/pdfview4thumbnail.h"

#include "viewers/pdf/pdflog.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/sidebar/pdfrenderserver.h"
#include "viewers/pdf/sidebar/pdfviewport4thumbnail.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

using glim_pdf::color::ColorKey;

PDFView4Thumbnail::PDFView4Thumbnail(quint8 viewerIndex, int referenceWidth, QWidget* parent)
    : PDFView4Thumbnail(QLatin1String("[v.thumb]"), new PDFViewport4Thumbnail(viewerIndex, parent), referenceWidth,
                        parent)
{
}

PDFView4Thumbnail::PDFView4Thumbnail(QLatin1String tag, PDFViewport* viewport, int referenceWidth, QWidget* parent)
    : PDFView(tag, viewport, parent), m_referenceWidth(referenceWidth)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setProperty("is_readonly", true);
    style().annotations = false;
    connect(pdfViewport(), &PDFViewport::sigLoadFileFinished, this, &PDFView4Thumbnail::onLoadFileResult);
    if (auto* vp = qobject_cast<PDFViewport4Thumbnail*>(pdfViewport())) {
        vp->setRestartsLostHelper(true);
        connect(vp, &PDFViewport4Thumbnail::sigHelperEnded, this, &PDFView4Thumbnail::sigHelperEnded);
        connect(vp, &PDFViewport4Thumbnail::sigHelperBack, this, &PDFView4Thumbnail::sigHelperBack);
    }
}

PDFView4Thumbnail::~PDFView4Thumbnail() = default;

// The ready signal goes out after a failure too, so an owner waiting to show the strip is not left
// waiting.
void PDFView4Thumbnail::onLoadFileResult(bool ok)
{
    if (!ok) {
        GLIM_ERROR(lcPdf) << "thumbnail load failed, result:" << 1;
    } else {
        PDF_LOG(logTag()) << "onLoadFileResult" << 0;
        updateTheme();
    }
    emit sigReady2Show();
}

void PDFView4Thumbnail::updateTheme()
{
    PDF_LOG(logTag()) << "updateTheme";
    QColor sel = glim_pdf::color::getColor(ColorKey::Selection);
    // A valid colour gets alpha 120 of 255, a little under half opaque; an invalid one is passed
    // on as it is.
    if (sel.isValid())
        sel.setAlpha(120);
    style().selectionColor = sel;
    style().shadowColor = glim_pdf::color::getColor(ColorKey::PageShadow);
    style().background = QBrush(glim_pdf::color::getColor(ColorKey::PanelBackground), Qt::SolidPattern);
    if (auto* vp = qobject_cast<PDFViewport4Thumbnail*>(pdfViewport())) {
        vp->setLabelColors(glim_pdf::color::getColor(ColorKey::PageLabel),
                           glim_pdf::color::getColor(ColorKey::SelectedPageLabel));
    }
    update4Style();
}

// Gives the pages 55% of the widget's width, rounded down, and leaves the rest for the page
// numbers. With a reference width of 250, a widget 250 wide gets pages of 137 and ratio 1.0; at
// 500 it gets 275 and 2.0.
void PDFView4Thumbnail::adjustToWidth()
{
    auto* vp = qobject_cast<PDFViewport4Thumbnail*>(pdfViewport());
    if (!vp)
        return;
    const int w = int(width() * 0.55);
    // Neighbouring widths can round to the same page width (200 and 201 both give 110); the layout
    // is then left alone.
    if (w == vp->pageWidth())
        return;
    const int old = vp->pageWidth();
    vp->setPageWidth(w);
    // Here the ratio is the strip's width against its reference width, not the screen's; labels,
    // margins and outlines grow with it.
    transform().devicePixelRatio = double(width()) / m_referenceWidth;
    transform().spacing = 12.0;
    style().selectionWidth = 12.0 / 6.0;
    style().shadows = true;
    PDF_LOG(logTag()) << "scale" << old << "-->" << w << transform().devicePixelRatio;
    update4Transform();
}

void PDFView4Thumbnail::showEvent(QShowEvent* event)
{
    // resizeEvent ignores changes while the strip is hidden, so the width is caught up with here.
    adjustToWidth();
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_pendingScrollRatio > 0) {
            // Waits for the event loop so that the scroll bar's range can settle first. A ratio of
            // 0.25 with a maximum of 4000 scrolls to 1000.
            QTimer::singleShot(0, this, [this] {
                verticalScrollBar()->setValue(int(m_pendingScrollRatio * verticalScrollBar()->maximum()));
            });
        }
    }
}

void PDFView4Thumbnail::resizeEvent(QResizeEvent* event)
{
    // A change of height alone does not affect the scale. The work is deferred so that the layout
    // is not redone inside the resize event.
    if (isVisible() && event->size().width() != event->oldSize().width())
        QTimer::singleShot(0, this, &PDFView4Thumbnail::adjustToWidth);
    PDFView::resizeEvent(event);
}

void PDFView4Thumbnail::wheelEvent(QWheelEvent* event)
{
    // Goes past PDFView's own handler, leaving the wheel with plain scrolling.
    QScrollArea::wheelEvent(event);
}

void PDFView4Thumbnail::loadFile(const QString& path, const QString& password)
{
    PDFView::loadFile(path, password);
    if (auto* vp = qobject_cast<PDFViewport4Thumbnail*>(pdfViewport()))
        vp->loadDocument(path, password);
}

void PDFView4Thumbnail::selectPage(int page)
{
    // A negative page is ignored, so the selection cannot be cleared through this method.
    if (page < 0 || page == selectedPage())
        return;
    setSelectedPage(page, true);
}

void PDFView4Thumbnail::setVisibleRegions(const QList<VisiblePageRegion>& regions)
{
    if (auto* vp = qobject_cast<PDFViewport4Thumbnail*>(pdfViewport()))
        vp->setVisibleRegions(regions);
}

void PDFView4Thumbnail::setShowMinimap(bool show)
{
    if (auto* vp = qobject_cast<PDFViewport4Thumbnail*>(pdfViewport()))
        vp->setShowMinimap(show);
}

// Call before the first show: showEvent looks at the ratio just that once, and zero or less means
// no scrolling.
void PDFView4Thumbnail::setInitialState(double scrollRatio, quint8 darkMode)
{
    m_pendingScrollRatio = scrollRatio;
    style().darkMode = darkMode != 0;
}
