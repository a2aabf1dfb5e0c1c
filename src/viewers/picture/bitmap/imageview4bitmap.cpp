/*
 * Shows a bitmap in a graphics scene and rescales it on the thread pool. Each request gets a
 * rising generation number; a task drops its work when a newer number exists, and onScaleFinished
 * ignores results older than what is already shown. Results travel back through the application
 * object and a shared state whose owner pointer is cleared when the view goes, so a task may
 * outlive the view. In serial mode one task runs at a time and just the latest waiting request is
 * kept.
 */
#include "viewers/picture/bitmap/imageview4bitmap.h"

#include "viewers/picture/picturebackground.h"
#include "viewers/picture/picturelog.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {
}

GraphicsPixItemWithBg::GraphicsPixItemWithBg(const QPixmap& pixmap, QGraphicsItem* parent)
    : QGraphicsPixmapItem(pixmap, parent)
{
    setTransformationMode(Qt::SmoothTransformation);
}

void GraphicsPixItemWithBg::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // An opaque pixmap would cover the background completely, so it is painted only where it can
    // show through or no pixmap exists.
    if (pixmap().isNull() || pixmap().hasAlphaChannel())
        paintPictureBackground(painter, glim_image::pictureBackgroundKind(), option->rect);
    QGraphicsPixmapItem::paint(painter, option, widget);
}

ImageView4Bitmap::ImageView4Bitmap(const ContextData& data, QWidget* parent) : ImageView(data, parent)
{
    m_scaleState->owner = this;
    qRegisterMetaType<ImageView4Bitmap::ScaleContext>("ImageView4Bitmap::ScaleContext");
}

ImageView4Bitmap::~ImageView4Bitmap()
{
    detachScaleState();
}

// The state itself lives on in the tasks that share it; a result delivered after this finds no
// owner and is dropped.
void ImageView4Bitmap::detachScaleState()
{
    QMutexLocker lock(&m_scaleState->mutex);
    m_scaleState->owner = nullptr;
}

QSize ImageView4Bitmap::getShowingSize() const
{
    if (!m_pixItem) {
        GLIM_ERROR(lcImgView);
        return QSize();
    }
    return m_pixItem->pixmap().size();
}

GraphicsPixItemWithBg* ImageView4Bitmap::createPixItem(const QPixmap& pixmap, const QSize& sceneSize)
{
    m_pixItem = new GraphicsPixItemWithBg(pixmap);
    m_scene.addItem(m_pixItem);
    // Rotation turns the item about this point, so it must follow the size of the pixmap.
    m_pixItem->setTransformOriginPoint(m_pixItem->boundingRect().center());
    m_scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(sceneSize)));
    return m_pixItem;
}

QSize ImageView4Bitmap::zoomedImageSize(const QSize& imageSize) const
{
    // A side never drops to 0: 3000 x 2 at ratio 0.1 gives 300 x 1.
    const int w = std::max(1, int(std::lround(imageSize.width() * m_zoomRatio)));
    const int h = std::max(1, int(std::lround(imageSize.height() * m_zoomRatio)));
    return QSize(w, h);
}

// Gives the anchor as fractions of the item, which stay valid when its size changes: x 300 on a
// width of 1200 is 0.25. A negative coordinate stands for the middle of the viewport. The division
// relies on the item's top left lying at the scene origin, which setPixmapKeepAnchor maintains.
QPointF ImageView4Bitmap::relativeAnchor(const QPointF& anchor) const
{
    if (!m_pixItem)
        return QPointF(0.5, 0.5);
    const QPoint vp = (anchor.x() >= 0 && anchor.y() >= 0) ? anchor.toPoint() : viewport()->rect().center();
    const QPointF scenePt = mapToScene(vp);
    const QRectF r = m_pixItem->sceneBoundingRect();
    const double x = r.width() > 0 ? scenePt.x() / r.width() : 0.5;
    const double y = r.height() > 0 ? scenePt.y() / r.height() : 0.5;
    return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

void ImageView4Bitmap::requestScaledImage(const QImage& image, const QSize& target, bool centerOnItem,
                                          const QPointF& anchor)
{
    if (image.size() == target) {
        showReadyPixmap(QPixmap::fromImage(image), centerOnItem, anchor);
        return;
    }
    // Publishing the number makes older tasks, waiting or running, discard their results.
    const quint64 generation = ++m_requestCounter;
    if (m_latestGeneration)
        m_latestGeneration->store(generation);
    if (!m_serialScaling) {
        startScaleTask(generation, image, target, centerOnItem, anchor);
        return;
    }
    // This overwrites a request that is still waiting, so a quick series of zoom steps scales just
    // the running size and the last one.
    m_pendingImage = image;
    m_pendingSize = target;
    m_pendingCenter = centerOnItem;
    m_pendingAnchor = anchor;
    m_pendingGeneration = generation;
    m_hasPending = true;
    if (!m_scaleBusy)
        startPendingScale();
}

void ImageView4Bitmap::showReadyPixmap(const QPixmap& pixmap, bool centerOnItem, const QPointF& anchor)
{
    const quint64 generation = ++m_requestCounter;
    if (m_latestGeneration)
        m_latestGeneration->store(generation);
    // Taking a new number and marking it as applied keeps an older task from replacing this pixmap
    // later.
    m_appliedGeneration = generation;
    m_hasPending = false;
    m_pendingImage = QImage();
    showPixmapNow(pixmap, centerOnItem, anchor);
}

void ImageView4Bitmap::showPixmapNow(const QPixmap& pixmap, bool centerOnItem, const QPointF& anchor)
{
    if (!m_pixItem || pixmap.isNull())
        return;
    // The anchor has to be measured while the old pixmap is still in place.
    const QPointF rel = relativeAnchor(anchor);
    applyScaledPixmap(pixmap, centerOnItem, rel.x(), rel.y());
}

void ImageView4Bitmap::startScaleTask(quint64 generation, const QImage& image, const QSize& target, bool centerOnItem,
                                      const QPointF& anchor)
{
    // The anchor is fixed when the task starts; for a request that waited in serial mode, that is
    // later than the request itself.
    const QPointF rel = relativeAnchor(anchor);
    ScaleContext ctx;
    ctx.targetSize = target;
    ctx.generation = generation;
    ctx.anchorX = rel.x();
    ctx.anchorY = rel.y();
    ctx.centerOnItem = centerOnItem;
    QThreadPool::globalInstance()->start(new BitmapScaleTask(ctx, image, m_latestGeneration, m_scaleState), 0);
}

void ImageView4Bitmap::startPendingScale()
{
    if (!m_hasPending || m_scaleBusy)
        return;
    m_hasPending = false;
    m_scaleBusy = true;
    const QImage image = std::exchange(m_pendingImage, QImage());
    startScaleTask(m_pendingGeneration, image, m_pendingSize, m_pendingCenter, m_pendingAnchor);
}

void ImageView4Bitmap::onScaleFinished(ImageView4Bitmap::ScaleContext ctx, QImage img)
{
    // This is cleared for an empty result too; otherwise one discarded task would block the
    // waiting requests for good.
    if (m_serialScaling)
        m_scaleBusy = false;
    // When generation 5 is shown, a late 4 is ignored. After cancelScaling the applied number is
    // above that of each task still under way.
    if (!img.isNull() && ctx.generation >= m_appliedGeneration.load()) {
        m_appliedGeneration = ctx.generation;
        if (m_pixItem)
            applyScaledPixmap(QPixmap::fromImage(img), ctx.centerOnItem, ctx.anchorX, ctx.anchorY);
    }
    if (m_serialScaling && m_hasPending)
        startPendingScale();
}

// A running task is not stopped, and m_scaleBusy stays set until it reports back through
// onScaleFinished.
void ImageView4Bitmap::cancelScaling()
{
    const quint64 generation = ++m_requestCounter;
    m_appliedGeneration = generation;
    if (m_latestGeneration)
        m_latestGeneration->store(m_requestCounter.load());
    m_hasPending = false;
    m_pendingImage = QImage();
}

void ImageView4Bitmap::setPixmapKeepAnchor(const QPixmap& pixmap, bool centerOnItem, double anchorX, double anchorY,
                                           bool force)
{
    if (!m_pixItem)
        return;
    const bool sizeChanged = m_pixItem->pixmap().size() != pixmap.size();
    // The pixmap the item already shows (the preview again, once the full image arrives at the size shown) is not
    // set anew: setting it would repaint the whole view for the same pixels.
    if (m_pixItem->pixmap().cacheKey() != pixmap.cacheKey())
        m_pixItem->setPixmap(pixmap);
    if (sizeChanged || force) {
        m_pixItem->setTransformOriginPoint(m_pixItem->boundingRect().center());
        // A rotated item's bounding box can start off the origin; moving it back to (0, 0) keeps
        // the fractions of relativeAnchor correct.
        const QRectF r = m_pixItem->sceneBoundingRect();
        if (r.topLeft() != QPointF(0, 0))
            m_pixItem->moveBy(-r.left(), -r.top());
        m_scene.setSceneRect(m_pixItem->sceneBoundingRect());
    }
    if (centerOnItem) {
        centerOn(m_pixItem);
    } else if (sizeChanged || force) {
        const QRectF r = m_pixItem->sceneBoundingRect();
        centerOn(QPointF(r.width() * anchorX, r.height() * anchorY));
    }
}

BitmapScaleTask::BitmapScaleTask(const ImageView4Bitmap::ScaleContext& context, const QImage& source,
                                 std::shared_ptr<std::atomic<quint64>> latestGeneration,
                                 std::shared_ptr<BitmapScaleState> state)
    : m_context(context), m_source(source), m_latestGeneration(std::move(latestGeneration)),
      m_scaleState(std::move(state))
{
    // The pool deletes the task after run, so nobody may keep a pointer to it.
    setAutoDelete(true);
}

void BitmapScaleTask::run()
{
    auto stale = [this] { return m_latestGeneration && m_latestGeneration->load() > m_context.generation; };
    QImage result;
    if (!stale()) {
        // The aspect ratio is kept, so one side can come out smaller than asked: 400 x 300 into
        // 200 x 200 gives 200 x 150.
        result = m_source.scaled(m_context.targetSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Scaling cannot be interrupted, so a request that arrived meanwhile is noticed here.
        if (stale())
            result = QImage();
    }
    if (!m_scaleState || !QCoreApplication::instance())
        return;
    // The lambda runs after the task may be gone, so it takes copies of what it needs and does not
    // capture this. An empty result is sent as well, since serial mode waits for the report.
    std::shared_ptr<BitmapScaleState> state = m_scaleState;
    const ImageView4Bitmap::ScaleContext ctx = m_context;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [state, ctx, result] {
        ImageView4Bitmap* owner = nullptr;
        {
            // The lock covers just the reading of the pointer. The call below relies on the view
            // being destroyed on the application's thread, where this lambda also runs.
            QMutexLocker lock(&state->mutex);
            owner = state->owner;
        }
        if (owner)
            owner->onScaleFinished(ctx, result);
    });
}
