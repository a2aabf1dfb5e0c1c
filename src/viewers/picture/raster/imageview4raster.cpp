/*
 * Shows a still picture in two steps: a preview at once, then the full image, which replaces it as
 * the source for scaling, copying and the minimap. The load state ties the methods together, as it
 * decides which size is reported and whether the zoom actions are enabled. Fitting, double click
 * and pinch each set the zoom first and then call applyZoomState, which either shows the preview's
 * pixmap unchanged or requests a scaled one. A new source resets the state, so the full image has
 * to be set after it.
 */
#include "viewers/picture/raster/imageview4raster.h"

#include "viewers/picture/picturelog.h"

#include <QAction>
#include <QClipboard>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPinchGesture>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

namespace {
}

ImageView4Raster::ImageView4Raster(const ContextData& data, QWidget* parent) : ImageView4Bitmap(data, parent)
{
    // Gesture events of a scroll area's contents go to its viewport, so the pinch is grabbed there
    // and caught in eventFilter.
    viewport()->installEventFilter(this);
    viewport()->grabGesture(Qt::PinchGesture);
}

ImageView4Raster::~ImageView4Raster()
{
    detachScaleState();
}

void ImageView4Raster::loadSource(const QVariant& source)
{
    // State 0 means only the preview is there, 1 that the preview already has the full size, and 2
    // that a separate full image is held.
    m_fullState = 0;
    m_fullImage = QImage();
    m_previewImage = source.canConvert<QImage>() ? source.value<QImage>() : QImage();
    m_previewPixmap = QPixmap::fromImage(m_previewImage);
    createPixItem(m_previewPixmap, m_previewPixmap.size());
    initZoomByViewStyle();
    applyZoomState(true, QPointF(-1, -1));
    updateActionState();
}

void ImageView4Raster::setFullImage(const QImage& full)
{
    if (full.isNull())
        return;
    // With equal sizes the preview serves as the full picture and no second copy is held. An empty
    // m_fullImage therefore doesn't mean that loading is unfinished; isFullLoaded() tells that.
    if (!m_previewImage.isNull() && full.size() == m_previewImage.size()) {
        m_fullImage = QImage();
        m_fullState = 1;
    } else {
        m_fullImage = full;
        m_fullState = 2;
    }
    updateActionState();
    reapplyZoom(m_zoomMode != 3);
}

QSize ImageView4Raster::imageSize() const
{
    if (m_fullState == 2)
        return m_fullImage.size();
    // Right for state 1 too, where the preview's size is the full size.
    return m_previewPixmap.size();
}

// Unlike imageSize(), gives an invalid size until the full picture has arrived, so a preview's
// reduced size is not taken for the real one.
QSize ImageView4Raster::pictureSize() const
{
    switch (m_fullState) {
    case 1:
        return m_previewImage.size();
    case 2:
        return m_fullImage.size();
    default:
        return QSize();
    }
}

bool ImageView4Raster::hasAlphaChannel() const
{
    return m_previewImage.hasAlphaChannel() || (!m_fullImage.isNull() && m_fullImage.hasAlphaChannel());
}

// Has to run after every change of the load state. The double click also relies on it, since it
// asks the action whether it is enabled.
void ImageView4Raster::updateActionState()
{
    for (glim_image::Action id : {glim_image::ChangeView, glim_image::FitWidth, glim_image::FitHeight,
                                  glim_image::Expand, glim_image::ZoomIn, glim_image::ZoomOut}) {
        if (QAction* a = actionFor(id))
            a->setEnabled(isFullLoaded());
    }
}

QPixmap ImageView4Raster::getImg4Minimap() const
{
    // A 4000 x 3000 picture becomes 400 x 300, while one within 400 on both sides is passed on
    // without enlarging. In states 0 and 1 the preview's pixmap is used as it is.
    if (!m_fullImage.isNull()) {
        if (m_fullImage.width() > 400 || m_fullImage.height() > 400)
            return QPixmap::fromImage(m_fullImage.scaled(400, 400, Qt::KeepAspectRatio, Qt::FastTransformation));
        return QPixmap::fromImage(m_fullImage);
    }
    if (!m_previewPixmap.isNull())
        return m_previewPixmap;
    if (m_pixItem)
        return m_pixItem->pixmap();
    return QPixmap();
}

void ImageView4Raster::fillContextMenu(QMenu* menu)
{
    for (glim_image::Action id :
         {glim_image::FitWidth, glim_image::FitHeight, glim_image::Expand, glim_image::ChangeView}) {
        if (QAction* a = actionFor(id))
            menu->addAction(a);
    }
    ImageView::fillContextMenu(menu);
}

void ImageView4Raster::applyZoomState(bool centerOnItem, const QPointF& anchor)
{
    if (!m_pixItem) {
        GLIM_ERROR(lcImgRaster);
        return;
    }
    QImage source = m_fullImage.isNull() ? m_previewImage : m_fullImage;
    if (source.isNull()) {
        GLIM_ERROR(lcImgRaster);
        return;
    }
    const QSize target = zoomedImageSize(source.size());
    qCDebug(lcImgRaster) << "[img]"
                         << "[img4raster]"
                         << "applyZoomState" << source.size() << "->" << target;
    // The preview was decoded from the whole picture at exactly this size: its pixmap is shown as it is, with
    // neither the full picture scaled nor the preview converted again, and the item, already showing it, is not
    // painted again when the full picture arrives.
    if (!m_previewPixmap.isNull() && m_previewPixmap.size() == target) {
        showReadyPixmap(m_previewPixmap, centerOnItem, anchor);
        return;
    }
    requestScaledImage(source, target, centerOnItem, anchor);
}

void ImageView4Raster::applyScaledPixmap(const QPixmap& pixmap, bool centerOnItem, double anchorX, double anchorY)
{
    setPixmapKeepAnchor(pixmap, centerOnItem, anchorX, anchorY, true);
}

void ImageView4Raster::copy2Clipboard()
{
    // Takes the unscaled picture rather than the zoomed pixmap, so the zoom level does not reduce
    // what is copied; the view's transform is applied to it.
    const QImage image = m_fullImage.isNull() ? m_previewImage : m_fullImage;
    if (image.isNull()) {
        GLIM_ERROR(lcImgRaster);
        return;
    }
    QGuiApplication::clipboard()->setImage(image.transformed(currentTransform(), Qt::SmoothTransformation),
                                           QClipboard::Clipboard);
}

void ImageView4Raster::mouseDoubleClickEvent(QMouseEvent* event)
{
    ImageView4Bitmap::mouseDoubleClickEvent(event);
    QAction* change = actionFor(glim_image::ChangeView);
    if (change && change->isEnabled()) {
        setFitMode(0);
        applyZoomState(true, QPointF(-1, -1));
    }
    // Emitted even when the action is disabled and the zoom was left alone.
    emit sigDoubleClicked();
}

bool ImageView4Raster::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::Gesture && !imageSize().isEmpty()) {
        auto* ge = static_cast<QGestureEvent*>(event);
        auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture));
        // A pinch event that brings no change of scale is still consumed.
        if (!pinch || !(pinch->changeFlags() & QPinchGesture::ScaleFactorChanged))
            return true;
        // A scale of 1.5 after 1.2 multiplies the current zoom by 1.25. A last scale of zero can't
        // be divided by, so the new one is then used alone.
        const double factor =
            pinch->lastScaleFactor() != 0 ? pinch->scaleFactor() / pinch->lastScaleFactor() : pinch->scaleFactor();
        const QPointF anchor = viewport()->mapFromGlobal(QCursor::pos());
        setCustomZoom(m_zoomRatio * factor);
        applyZoomState(false, anchor);
        return true;
    }
    return ImageView4Bitmap::eventFilter(watched, event);
}

void ImageView4Raster::fitSide(bool byWidth)
{
    // Fit mode 1 is by width and 2 by height; the double click uses 0.
    setFitMode(byWidth ? 1 : 2);
    applyZoomState(true, QPointF(-1, -1));
}

void ImageView4Raster::onFitWidth()
{
    qCDebug(lcImgRaster) << "[img]"
                         << "[img4raster]"
                         << "onFitWidth";
    fitSide(true);
}

void ImageView4Raster::onFitHeight()
{
    qCDebug(lcImgRaster) << "[img]"
                         << "[img4raster]"
                         << "onFitHeight";
    fitSide(false);
}

QSize ImageView4Raster::expandSize(const QSize& image, const QSize& avail, int vBarWidth, int hBarHeight, bool* byWidth)
{
    // A tall picture is fitted by width and a wide one by height, leaving the longer side to
    // scroll. For a square one the shape of the available area decides.
    bool bw = image.height() > image.width();
    if (image.width() == image.height())
        bw = avail.height() > avail.width();
    // Set before the empty check, so the caller gets a direction even when no size can be given.
    if (byWidth)
        *byWidth = bw;
    if (image.isEmpty())
        return QSize();
    int w = 0, h = 0;
    if (bw) {
        // The scroll bar's width is added as the height may be cut: 1000 x 3000 with a 15 pixel
        // bar in 1920 x 1080 gives 1015 x 1080.
        w = std::min(image.width() + vBarWidth, avail.width());
        h = std::min(int(double(w) / image.width() * image.height()), avail.height());
    } else {
        h = std::min(image.height() + hBarHeight, avail.height());
        w = std::min(int(double(h) / image.height() * image.width()), avail.width());
    }
    return QSize(w, h);
}

void ImageView4Raster::onExpand()
{
    if (!isFullLoaded())
        return;
    QScreen* scr = screen();
    if (!scr) {
        GLIM_ERROR(lcImgRaster);
        scr = QGuiApplication::primaryScreen();
    }
    if (!scr)
        return;
    const QImage& img = m_fullImage.isNull() ? m_previewImage : m_fullImage;
    bool byWidth = true;
    const QSize sz = expandSize(img.size(), scr->availableSize(), verticalScrollBar()->sizeHint().width(),
                                horizontalScrollBar()->sizeHint().height(), &byWidth);
    // A slot answers through the reference during the emit, which needs a direct connection; with
    // no listener the window counts as not maximized.
    bool maximized = false;
    emit sigIsWndMaximized(maximized);
    if (maximized) {
        fitSide(byWidth);
        return;
    }
    if (sz.isValid() && sz != size())
        emit sigRequestResizeWnd(sz);
    // Waits for the next turn of the event loop, so that a resize made in answer to the signal can
    // take effect before the fit is computed. With this view as context, the call is dropped if
    // the view is destroyed first.
    QTimer::singleShot(0, this, [this, byWidth] { fitSide(byWidth); });
}
