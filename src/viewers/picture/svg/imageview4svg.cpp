/*
 * Shows an SVG drawing as a scene item whose pixels are rendered by a helper from the global
 * thread pool and kept as one image for a scale and region. Painting draws what is cached and asks
 * for a new rendering when scale or area no longer fit; one such rendering runs at a time, with
 * the newest request waiting. Pool tasks hold a shared state rather than the item, and its owner
 * pointer, cleared under a mutex when the item dies, decides whether a result is delivered. The
 * view builds the item from the worker's answer, keeps scale and scene rectangle in step, and
 * renders clipboard and minimap pictures through the same item.
 */
#include "viewers/picture/svg/imageview4svg.h"

#include "viewers/picture/picturebackground.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/svg/svgrenderclient.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPinchGesture>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {
// Longest side in pixels of a rendering for the screen or the clipboard. At four bytes a pixel,
// 8192 x 8192 already takes 256 MiB.
constexpr double kMaxRenderSide = 8192;

// The answer can be outdated as soon as the lock is released, so it serves to skip needless work;
// deliver checks again under the lock.
bool ownerAlive(SvgRenderShared& shared)
{
    QMutexLocker lock(&shared.ownerMutex);
    return shared.owner != nullptr;
}

// Runs `f` with the item on the item's thread, unless the item is gone first.
void deliver(const std::shared_ptr<SvgRenderShared>& shared, std::function<void(GraphicsSvgItemWithBg*)> f)
{
    // Held until the call is posted: the item's destructor takes the same mutex before the
    // notifier is destroyed, so the receiver cannot vanish between the check and invokeMethod.
    QMutexLocker lock(&shared->ownerMutex);
    if (!shared->owner)
        return;
    QMetaObject::invokeMethod(shared->owner, [shared, f = std::move(f)] {
        // Runs on the item's thread; the notifier dies with the item, so the item is alive here.
        auto* item = static_cast<GraphicsSvgItemWithBg*>(shared->owner->property("item").value<void*>());
        if (item)
            f(item);
    });
}
} // namespace

// QGraphicsItem is no QObject, so a plain QObject stands in as the receiver of calls from the
// pool; it belongs to the thread that creates the item and leads back to it through its "item"
// property.
GraphicsSvgItemWithBg::GraphicsSvgItemWithBg(QGraphicsItem* parent)
    : QGraphicsItem(parent), m_shared(std::make_shared<SvgRenderShared>()), m_notifier(std::make_unique<QObject>())
{
    m_shared->owner = m_notifier.get();
    m_notifier->setProperty("item", QVariant::fromValue<void*>(this));
    // Without this flag the option's exposedRect is the whole bounding rectangle, and paint could
    // not tell which part is needed.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
}

GraphicsSvgItemWithBg::~GraphicsSvgItemWithBg()
{
    // Renderings in progress are killed and find no one to tell.
    m_shared->cancel.store(true);
    QMutexLocker lock(&m_shared->ownerMutex);
    // Must happen here, before the members are destroyed: a task that takes the lock later sees
    // null and leaves the notifier alone.
    m_shared->owner = nullptr;
}

// Returns false for a null file and leaves the item as it was. A first picture is stretched over
// the whole drawing until the first paint's own rendering replaces it.
bool GraphicsSvgItemWithBg::setDrawing(const SvgFile& file, const QSizeF& size, const QImage& first)
{
    if (file.isNull())
        return false;
    clearCache();
    // Set once, before any rendering task reads them.
    m_shared->file = file;
    m_shared->resourcesDir = QFileInfo(file.path).absolutePath();
    m_shared->size = size;
    m_valid = true;
    const QSizeF shown = sizeF();
    if (!first.isNull() && !shown.isEmpty()) {
        m_image = first;
        m_cacheRect = QRectF(QPointF(0, 0), shown);
        // Not a scale any paint asks for: the first paint renders at its own.
        m_renderedScale = -1;
    }
    return true;
}

bool GraphicsSvgItemWithBg::isValid() const
{
    return m_valid;
}

QSize GraphicsSvgItemWithBg::size() const
{
    return sizeF().toSize();
}

// The size is offered in three forms: for 100.6 x 50.4, sizeF gives 101 x 50, rect cuts to 100 x
// 50 and rectF keeps the fractions.
QSizeF GraphicsSvgItemWithBg::sizeF() const
{
    if (!m_valid)
        return QSizeF();
    return QSizeF(std::round(m_shared->size.width()), std::round(m_shared->size.height()));
}

QRect GraphicsSvgItemWithBg::rect() const
{
    if (!m_valid)
        return QRect();
    return QRect(0, 0, int(m_shared->size.width()), int(m_shared->size.height()));
}

QRectF GraphicsSvgItemWithBg::rectF() const
{
    return m_valid ? QRectF(QPointF(0, 0), m_shared->size) : QRectF();
}

// Renders the whole drawing at `size`, applies `transform`, and hands the picture to `done` on the
// item's thread. `done` gets a null picture when the drawing is empty, and is not called once the
// item is gone, so callers must undo their own pending state in that case.
void GraphicsSvgItemWithBg::renderInPool(const QSize& size, const QTransform& transform,
                                         std::function<void(const QImage&)> done)
{
    // The task may outlive the item, so it captures the shared state and a precomputed `empty`
    // instead of `this`.
    std::shared_ptr<SvgRenderShared> shared = m_shared;
    const bool empty = sizeF().isEmpty();
    QThreadPool::globalInstance()->start([shared, size, transform, empty, done = std::move(done)] {
        if (!ownerAlive(*shared))
            return;
        QImage image;
        if (!empty) {
            const SvgRenderOutcome outcome =
                renderSvgInHelper(shared->file, shared->resourcesDir, {{}, size, {}}, &shared->cancel);
            if (outcome.status == SvgRenderOutcome::Status::Failed)
                GLIM_ERROR(lcImgView) << outcome.error;
            image = outcome.image;
        }
        // The result takes the transform's bounding size: a quarter turn makes 300 x 200 into 200
        // x 300.
        if (!image.isNull() && !transform.isIdentity())
            image = image.transformed(transform, Qt::SmoothTransformation);
        deliver(shared, [done, image](GraphicsSvgItemWithBg*) { done(image); });
    });
}

void GraphicsSvgItemWithBg::clearCache()
{
    m_image = QImage();
    m_cacheRect = QRectF();
    m_renderedScale = 0;
}

QRectF GraphicsSvgItemWithBg::boundingRect() const
{
    return isValid() ? rectF() : QRectF();
}

// Caps the longer side and keeps the proportions: 4000 x 1000 at scale 4 would be 16000 x 4000 and
// becomes 8192 x 2048. A side that rounds to zero becomes one pixel.
QSize GraphicsSvgItemWithBg::renderSizeFor(const QSizeF& drawing, double scale)
{
    double w = drawing.width() * scale;
    double h = drawing.height() * scale;
    if (w > kMaxRenderSide || h > kMaxRenderSide) {
        const double aspect = w / h;
        if (h < w) {
            w = kMaxRenderSide;
            h = kMaxRenderSide / aspect;
        } else {
            h = kMaxRenderSide;
            w = kMaxRenderSide * aspect;
        }
    }
    return QSize(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
}

void GraphicsSvgItemWithBg::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    {
        // Nearest sampling: the checkerboard's cells are plain squares, and a smooth fill of a zoomed tile costs
        // much more for the same look.
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->setRenderHint(QPainter::Antialiasing, false);
        paintPictureBackground(painter, glim_image::pictureBackgroundKind(), option->rect);
        painter->restore();
    }
    if (!isValid())
        return;
    const QTransform world = painter->transform();
    // The length of the mapped unit vector is the scale even when the view is turned: at zoom 2
    // and a quarter turn m11 is 0, but this length is 2.
    const double s = QLineF(world.map(QPointF(0, 0)), world.map(QPointF(1, 0))).length();
    if (s <= 0.0001)
        return;
    const QRectF bounds = boundingRect();
    // What is on screen, in item units, with half a screen of margin around it for scrolling.
    QRectF visible = bounds;
    // Without a widget, as when a scene is rendered into an image, there is no viewport to limit
    // the area and the whole drawing counts as visible.
    if (widget && world.isInvertible()) {
        visible = world.inverted().mapRect(QRectF(widget->rect())).intersected(bounds);
        // Half the visible width and height on each side: away from the drawing's edges, four
        // times the visible area is rendered.
        const double mx = visible.width() / 2, my = visible.height() / 2;
        visible = visible.adjusted(-mx, -my, mx, my).intersected(bounds);
    }
    const QRectF exposed = option->exposedRect.isEmpty() ? visible : option->exposedRect.intersected(bounds);
    const bool sameScale = !m_image.isNull() && std::abs(s - m_renderedScale) <= 0.001;
    // The margin is not demanded here, so scrolling inside the rendered region starts nothing.
    // After a failed rendering m_renderError stops further requests, which would otherwise return
    // with each repaint.
    if (m_renderError.isEmpty() && (!sameScale || !m_cacheRect.contains(exposed.intersected(visible))))
        requestRender(s, visible);
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The picture is stretched to the rectangle it was rendered for. After a zoom step the old
    // pixels thus stay in place, coarser or finer, until the new ones arrive.
    painter->drawImage(m_cacheRect, m_image);
}

void GraphicsSvgItemWithBg::requestRender(double scale, const QRectF& region)
{
    // A newer request overwrites the waiting one: with zoom steps to 1.1, 1.2 and 1.3 during one
    // rendering, just 1.3 is left to consider.
    if (m_busy) {
        m_pendingScale = scale;
        m_pendingRegion = region;
        m_hasPending = true;
        return;
    }
    startRender(scale, region);
}

void GraphicsSvgItemWithBg::startRender(double scale, const QRectF& region)
{
    m_busy = true;
    m_hasPending = false;
    const QSizeF drawing = sizeF();
    const QSize full = renderSizeFor(drawing, scale);
    // Taken from the final pixel size, not from `scale`, because the cap and the rounding change
    // it: 4000 units at scale 4 give 8192 / 4000 = 2.048 pixels a unit.
    const double fx = full.width() / drawing.width();
    const double fy = full.height() / drawing.height();
    // Grown outward to whole pixels, then cut to the picture. At 1.5 pixels a unit, a region from
    // 10 to 31 covers 15 to 46.5 and becomes 15 to 47.
    const QRect pixels = QRectF(region.x() * fx, region.y() * fy, region.width() * fx, region.height() * fy)
                             .toAlignedRect()
                             .intersected(QRect(QPoint(0, 0), full));
    // The whole pixels turned back into item units, here 10 to 31.33. Using `region` instead would
    // shift and squeeze the picture by fractions of a pixel.
    const QRectF covered(pixels.x() / fx, pixels.y() / fy, pixels.width() / fx, pixels.height() / fy);
    std::shared_ptr<SvgRenderShared> shared = m_shared;
    QThreadPool::globalInstance()->start([shared, full, pixels, covered, scale] {
        if (!ownerAlive(*shared))
            return;
        const SvgRenderOutcome outcome =
            renderSvgInHelper(shared->file, shared->resourcesDir, {{}, full, pixels}, &shared->cancel);
        // `cancel` is set by the item's destructor, so no item is left whose m_busy would need
        // clearing.
        if (outcome.status == SvgRenderOutcome::Status::Cancelled)
            return;
        const QString error = outcome.status == SvgRenderOutcome::Status::Rendered ? QString() : outcome.error;
        deliver(shared, [scale, covered, image = outcome.image, error](GraphicsSvgItemWithBg* item) {
            item->onRendered(scale, covered, image, error);
        });
    });
}

// Runs on the item's thread through deliver, so the cache and the request flags need no lock. It
// ends the running request and then decides whether the waiting one still has to be rendered.
void GraphicsSvgItemWithBg::onRendered(double scale, const QRectF& rect, const QImage& image, const QString& error)
{
    m_busy = false;
    if (!error.isEmpty()) {
        // Rendering it again would fail the same way: what is shown stays.
        GLIM_ERROR(lcImgView) << error;
        m_renderError = error;
        m_hasPending = false;
        return;
    }
    if (!image.isNull()) {
        m_image = image;
        m_cacheRect = rect;
        // The scale that was asked for, even if the picture was capped below it. Storing the
        // capped one would make the repaint from update() find a mismatch and ask again without
        // end.
        m_renderedScale = scale;
        update();
    }
    if (m_hasPending) {
        m_hasPending = false;
        // The picture just finished may already serve the waiting request, for example after a
        // small scroll that stays within the margin.
        const bool covered =
            std::abs(m_pendingScale - m_renderedScale) <= 0.001 && m_cacheRect.contains(m_pendingRegion);
        if (!covered)
            startRender(m_pendingScale, m_pendingRegion);
    }
}

ImageView4SVG::ImageView4SVG(const ContextData& data, QWidget* parent) : ImageView(data, parent)
{
    // Every zoom step moves the scene rectangle, which throws the background cache away and repaints it: no cache.
    setCacheMode(QGraphicsView::CacheNone);
    // Gestures grabbed by the viewport are sent to the viewport, so eventFilter is where the pinch
    // is handled.
    viewport()->installEventFilter(this);
    viewport()->grabGesture(Qt::PinchGesture);
}

ImageView4SVG::~ImageView4SVG()
{
    // A copy still rendering is dropped with the item: its wait cursor goes now.
    if (m_copyPending)
        QGuiApplication::restoreOverrideCursor();
}

// Gives the view a usable size for a drawing that has none: 0.3 x 40 rounds to 0 x 40, which is
// empty, as is the cut rectangle, so 512 x 512 is used.
QSize ImageView4SVG::svgSizeFallback(const QSize& rounded, const QRect& rect)
{
    if (!rounded.isEmpty())
        return rounded;
    if (rect.isValid() && !rect.isEmpty())
        return rect.size();
    return QSize(512, 512);
}

QSize ImageView4SVG::svgSize() const
{
    if (!m_svgItem || !m_svgItem->isValid())
        return QSize();
    return svgSizeFallback(m_svgItem->size(), m_svgItem->rect());
}

// Replaces the drawing. If the answer holds no valid size or file, the view is left without an
// item, which the other methods test for through m_svgItem.
void ImageView4SVG::loadSource(const QVariant& source)
{
    if (m_svgItem) {
        // removeItem hands ownership back to the caller, hence the delete. The item's destructor
        // also cuts off its callbacks, which capture this view.
        m_scene.removeItem(m_svgItem);
        delete m_svgItem;
        m_svgItem = nullptr;
    }
    // What the old item was still rendering is not delivered.
    m_minimapImage = QImage();
    m_minimapPending = false;
    m_minimapRequested = false;
    // The callback that would have restored the cursor went with the old item, so its work is done
    // here.
    if (m_copyPending) {
        m_copyPending = false;
        QGuiApplication::restoreOverrideCursor();
    }
    // The worker's answer: the file, the size the helper found and its first rendering.
    const QVariantMap map = source.toMap();
    const QVariant size = map.value(QStringLiteral("size"));
    auto* item = new GraphicsSvgItemWithBg();
    const bool ok =
        size.isValid() && item->setDrawing(map.value(QStringLiteral("file")).value<SvgFile>(), size.toSizeF(),
                                           map.value(QStringLiteral("picture")).value<QImage>());
    if (!ok) {
        GLIM_ERROR(lcImgView);
        delete item;
        return;
    }
    m_svgItem = item;
    // The worker's rendering fits the minimap's box already.
    const QImage first = map.value(QStringLiteral("picture")).value<QImage>();
    // With any other size m_minimapImage stays null, and getImg4Minimap orders a rendering of its
    // own.
    if (!first.isNull() && first.size() == minimapSizeFor(svgSize()))
        m_minimapImage = first;
    // The item draws only inside its bounds; a clip to its shape would cost every repaint of a zoomed drawing a
    // path clip over the whole scaled rectangle.
    m_svgItem->setFlags(QGraphicsItem::ItemUsesExtendedStyleOption);
    m_scene.addItem(m_svgItem);
    m_scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(svgSize())));
    initZoomByViewStyle();
    // The negative anchor stands for none: the middle of the viewport is used.
    applyZoomState(true, QPointF(-1, -1));
    updateActionState();
}

// Scales the item to m_zoomRatio and scrolls so that the picture point under the anchor moves to
// the middle of the view, as far as the scene rectangle allows, or centres the whole item.
void ImageView4SVG::applyZoomState(bool centerOnItem, const QPointF& anchor)
{
    if (!m_svgItem)
        return;
    // Has to be read before setScale: the anchor's position is taken as a fraction of the old
    // size.
    const QSizeF oldSize = m_svgItem->sceneBoundingRect().size();
    m_svgItem->setScale(m_zoomRatio);
    const QPoint vp = (anchor.x() >= 0 && anchor.y() >= 0) ? anchor.toPoint() : viewport()->rect().center();
    const QPointF scenePt = mapToScene(vp);
    // An anchor at scene x 50 in a picture 200 wide gives 0.25; zoomed to 400 wide, the view
    // centres on x 100. Points outside the picture are pulled to its edge, and an empty side
    // counts as the middle.
    const double rx = std::clamp(oldSize.width() > 0 ? scenePt.x() / oldSize.width() : 0.5, 0.0, 1.0);
    const double ry = std::clamp(oldSize.height() > 0 ? scenePt.y() / oldSize.height() : 0.5, 0.0, 1.0);
    const QRectF r = m_svgItem->sceneBoundingRect();
    // The fractions above assume a picture that starts at the scene's origin, so any shift is
    // taken out before the scene rectangle is set.
    if (r.topLeft() != QPointF(0, 0))
        m_svgItem->moveBy(-r.left(), -r.top());
    const QRectF moved = m_svgItem->sceneBoundingRect();
    m_scene.setSceneRect(moved);
    if (centerOnItem)
        centerOn(m_svgItem);
    else
        centerOn(QPointF(moved.width() * rx, moved.height() * ry));
}

QSize ImageView4SVG::getShowingSize() const
{
    const QSize s = imageSize();
    if (!s.isValid())
        return QSize();
    return QSize(std::max(1, int(std::lround(s.width() * m_zoomRatio))),
                 std::max(1, int(std::lround(s.height() * m_zoomRatio))));
}

// The drawing's size at the current zoom, before the view's transform is applied. 4096 x 1024 at
// zoom 4 would be 16384 x 4096 and is reduced to 8192 x 2048.
QSize ImageView4SVG::clipboardSize() const
{
    if (!m_svgItem || !m_svgItem->isValid())
        return QSize();
    const QSize shown = imageSize();
    QSize target(std::max(1, int(std::lround(shown.width() * m_zoomRatio))),
                 std::max(1, int(std::lround(shown.height() * m_zoomRatio))));
    if (!shown.isValid() || !target.isValid())
        return QSize();
    if (target.width() > kMaxRenderSide || target.height() > kMaxRenderSide) {
        GLIM_ERROR(lcImgView) << "clipboard picture too large, scaled down:" << target;
        target.scale(int(kMaxRenderSide), int(kMaxRenderSide), Qt::KeepAspectRatio);
    }
    return target;
}

void ImageView4SVG::copy2Clipboard()
{
    if (!m_svgItem || !m_svgItem->isValid()) {
        GLIM_ERROR(lcImgView) << "no drawing to copy";
        return;
    }
    const QSize target = clipboardSize();
    // One copy at a time: a second request during a rendering is ignored, which keeps
    // m_copyPending and the override cursor in step.
    if (!target.isValid() || m_copyPending)
        return;
    // A drawing without extent renders nothing: the clipboard stays as it was.
    if (m_svgItem->sizeF().isEmpty()) {
        GLIM_ERROR(lcImgView) << "Failed to allocate memory for clipboard export.";
        return;
    }
    m_copyPending = true;
    // Qt stacks override cursors, so this needs exactly one restore: in the callback below, or in
    // loadSource or the destructor if the item goes first.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Rendered and turned in the pool; the clipboard takes the picture on this thread.
    m_svgItem->renderInPool(target, currentTransform(), [this](const QImage& image) {
        m_copyPending = false;
        QGuiApplication::restoreOverrideCursor();
        // A rendering that could not be allocated leaves the clipboard as it was.
        if (image.isNull())
            GLIM_ERROR(lcImgView) << "Failed to allocate memory for clipboard export.";
        else
            QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
    });
}

void ImageView4SVG::updateActionState()
{
    for (glim_image::Action id : {glim_image::ChangeView, glim_image::FitWidth, glim_image::FitHeight,
                                  glim_image::ZoomIn, glim_image::ZoomOut, glim_image::ViewSource}) {
        if (QAction* a = actionFor(id))
            a->setEnabled(true);
    }
}

// 800 x 200 is halved to 400 x 100 and 100 x 50 is enlarged to 400 x 200, while 400 x 100 and 300
// x 400 already touch the box and stay.
QSize ImageView4SVG::minimapSizeFor(const QSize& drawing)
{
    QSize size = drawing;
    if (size.isEmpty())
        return QSize();
    // Fit 400 x 400 exactly: reduced when larger, enlarged when both sides are smaller.
    if (size.width() > 400 || size.height() > 400 || (size.width() < 400 && size.height() < 400))
        size *= std::min(400.0 / size.height(), 400.0 / size.width());
    return size;
}

// The first call without a stored picture starts a rendering and returns a null pixmap;
// onMinimapPicture stores the result and calls updateMinimap.
QPixmap ImageView4SVG::getImg4Minimap() const
{
    if (!m_svgItem || !m_svgItem->isValid()) {
        GLIM_ERROR(lcImgView) << "no drawing for the minimap";
        return QPixmap();
    }
    if (!m_minimapImage.isNull())
        return QPixmap::fromImage(m_minimapImage);
    const QSize size = minimapSizeFor(pictureSize());
    // The flag stays set after the rendering, so a null result does not start another one with
    // each call; loadSource clears it for the next drawing.
    if (size.isEmpty() || m_minimapRequested)
        return QPixmap();
    // Rendered once, in the pool: the minimap is built when the picture arrives.
    m_minimapRequested = true;
    m_minimapPending = true;
    auto* self = const_cast<ImageView4SVG*>(this);
    m_svgItem->renderInPool(size, QTransform(), [self](const QImage& image) { self->onMinimapPicture(image); });
    return QPixmap();
}

void ImageView4SVG::onMinimapPicture(const QImage& image)
{
    m_minimapPending = false;
    m_minimapImage = image;
    updateMinimap();
}

void ImageView4SVG::fillContextMenu(QMenu* menu)
{
    for (glim_image::Action id : {glim_image::FitWidth, glim_image::FitHeight, glim_image::ZoomIn, glim_image::ZoomOut,
                                  glim_image::ChangeView, glim_image::ViewSource}) {
        if (QAction* a = actionFor(id))
            menu->addAction(a);
    }
    ImageView::fillContextMenu(menu);
}

void ImageView4SVG::mouseDoubleClickEvent(QMouseEvent* event)
{
    ImageView::mouseDoubleClickEvent(event);
    reapplyZoom(true);
}

bool ImageView4SVG::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::Gesture && !imageSize().isEmpty()) {
        auto* ge = static_cast<QGestureEvent*>(event);
        auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture));
        // Pinch events that do not change the scale, and gestures of another kind, are consumed
        // without effect.
        if (!pinch || !(pinch->changeFlags() & QPinchGesture::ScaleFactorChanged))
            return true;
        // The zoom changes by the quotient of the two factors: from 1.2 to 1.5 it is 1.25, taking
        // a ratio of 2 to 2.5. A last factor of zero would divide by zero, so the current one is
        // used alone.
        const double factor =
            pinch->lastScaleFactor() != 0 ? pinch->scaleFactor() / pinch->lastScaleFactor() : pinch->scaleFactor();
        setCustomZoom(m_zoomRatio * factor);
        // The mouse pointer is the anchor; left of or above the viewport its coordinates are
        // negative, and applyZoomState falls back to the middle.
        applyZoomState(false, viewport()->mapFromGlobal(QCursor::pos()));
        return true;
    }
    return ImageView::eventFilter(watched, event);
}
