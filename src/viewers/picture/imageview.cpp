/*
 * Common base of the picture views: a graphics view that keeps zoom mode, zoom ratio, rotation,
 * flips and the minimap. A zoom command picks mode and ratio, sets the scroll bar policies, calls
 * applyZoomState() and tells listeners through sigZoomRatioChanged. Rotation and flips set target
 * values, and an animation moves the m_current* values towards them, each step being put on the
 * topmost parentless item. That item is then shifted so the scene starts at (0, 0), which the
 * scroll bars and centring build on. Resizes and pixel ratio changes go through one short timer,
 * so a fitted picture is fitted again only once things settle.
 */
#include "viewers/picture/imageview.h"

#include "utilities/errorlog.h"
#include "utilities/openglframebuffer.h"
#include "utilities/openglprobe.h"
#include "viewers/picture/fitratio.h"
#include "viewers/picture/minimap4img.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/wheelscroll.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGuiApplication>
#include <QMenu>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// -1: no override; 0 or 1: the answer tests stand in.
std::atomic<int> g_openGLOverride{-1};

// The OpenGL viewport. The view paints into its framebuffer on paint events, with a QPainter, not in paintGL; a grab
// runs only paintGL, so paintGL draws the view's current picture too (an empty one would give a blank or an old
// frame). The frame is kept between paints, so partial repaints leave the rest of it intact.
class GLViewport : public QOpenGLWidget {
public:
    explicit GLViewport(QGraphicsView* view) : QOpenGLWidget(view), m_view(view)
    {
        setUpdateBehavior(QOpenGLWidget::PartialUpdate);
        installOpenGLFramebufferReader();
    }

protected:
    void paintGL() override
    {
        QPainter painter(this);
        painter.setRenderHints(m_view->renderHints());
        // Source and target are the same rectangle, so the current scroll position is drawn one to
        // one, without scaling.
        m_view->render(&painter, QRectF(rect()), rect(), Qt::IgnoreAspectRatio);
    }

private:
    QGraphicsView* m_view;
};
} // namespace

bool ImageView::isOpenGLUsable()
{
    // The override is looked at first, so a forced answer never starts the real probe.
    const int forced = g_openGLOverride.load();
    if (forced >= 0)
        return forced == 1;
    // A renderer on the processor is slower than the plain viewport and holds the picture twice.
    return glim_util::canUseAcceleratedOpenGL();
}

int ImageView::openGLProbeCount()
{
    return glim_util::openGLProbeCount();
}

// An empty optional stores -1, which hands the decision back to the probe.
void ImageView::setOpenGLUsableOverride(std::optional<bool> answer)
{
    g_openGLOverride.store(answer ? int(*answer) : -1);
}

bool ImageView::isAccelerated() const
{
    // Looks at the viewport itself, so the answer is also right when acceleration was requested
    // but not available.
    return qobject_cast<QOpenGLWidget*>(viewport()) != nullptr;
}

ImageView::ImageView(const ContextData& data, QWidget* parent) : QGraphicsView(parent), m_data(data)
{
    setDragMode(QGraphicsView::ScrollHandDrag);
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without an index the scene looks items up linearly, which suits one with few items whose
    // geometry changes on every animation step.
    m_scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(&m_scene);
    // If OpenGL cannot be used, the plain viewport stays in place and everything else works the
    // same. setViewport() takes ownership of the new widget.
    if (m_data.accelerate) {
        if (isOpenGLUsable()) {
            setViewport(new GLViewport(this));
        } else {
            GLIM_ERROR(lcImgView) << "opengl unavailable";
        }
    }
    m_resizeTimer.setSingleShot(true);
    // Each start() restarts the countdown, so a run of resizes ends in a single timeout 100 ms
    // after the last one.
    m_resizeTimer.setInterval(100);
    connect(&m_resizeTimer, &QTimer::timeout, this, &ImageView::onResizeSettled);
}

ImageView::~ImageView()
{
    // Items go before the view's members they may reach.
    m_scene.clear();
}

// A factor of 1 or less would make zooming in stand still or shrink the picture, so it is replaced
// by 1.25. Others are kept within 1.01 and 4: 0 gives 1.25, 1.005 gives 1.01 and 10 gives 4.
double ImageView::normalizedZoomStep(double stored)
{
    const double step = stored <= 1.0 ? 1.25 : stored;
    return std::clamp(step, 1.01, 4.0);
}

void ImageView::updateTheme(int theme)
{
    m_theme = theme;
    if (m_minimap)
        m_minimap->update();
    viewport()->update();
}

void ImageView::updateDPR(double dpr)
{
    m_dpr = dpr;
    viewport()->update();
    if (m_minimap)
        m_minimap->updateDPR(dpr);
    // Uses the resize timer, so a ratio change and the resizes that come with it lead to one new
    // fit in onResizeSettled().
    if (isFitMode() && imageSize().isValid())
        m_resizeTimer.start();
}

// Does nothing in this class: a new ratio changes just the member and the signal. Callers pass
// whether to centre, and the pointer position, or (-1, -1) when no pointer is involved.
void ImageView::applyZoomState(bool, const QPointF&) {}

void ImageView::onFitWidth()
{
    setFitMode(1);
    applyZoomState(true, QPointF(-1, -1));
}

void ImageView::onFitHeight()
{
    setFitMode(2);
    applyZoomState(true, QPointF(-1, -1));
}

// The orientation the picture is heading for, not the animated one. QTransform applies the last
// added step to a point first, so flips happen along the picture's own axes, before the rotation.
// applyItemTransform() uses the same order, which keeps minimap and picture alike.
QTransform ImageView::currentTransform() const
{
    QTransform t;
    t.rotate(m_rotation);
    if (m_flipH)
        t.scale(-1, 1);
    if (m_flipV)
        t.scale(1, -1);
    return t;
}

double ImageView::computeFitZoom(int mode) const
{
    QSize size = imageSize();
    // With no picture to measure, the present ratio is kept.
    if (size.isEmpty() || !viewport())
        return m_zoomRatio;
    if (isRotated90())
        size.transpose();
    const QScrollBar* vBar = verticalScrollBar();
    const QScrollBar* hBar = horizontalScrollBar();
    QSize avail = m_viewerSize;
    // Without a known viewer size, the room taken by visible scroll bars is added back: a 785 px
    // viewport beside a 15 px bar counts as 800. Otherwise the fit would depend on whether the
    // bars happen to show.
    if (!avail.isValid()) {
        avail = viewport()->size();
        if (vBar->isVisible())
            avail.rwidth() += vBar->width();
        if (hBar->isVisible())
            avail.rheight() += hBar->height();
    }
    FitRatioInput in;
    in.imageSize = size;
    in.viewportSize = avail;
    // The size hint is used because it also holds while a bar is hidden.
    in.verticalBarExtent = vBar->sizeHint().width();
    in.horizontalBarExtent = hBar->sizeHint().height();
    in.maxRatio = maxZoomRatio();
    in.currentRatio = m_zoomRatio;
    return computeFitRatio(quint8(mode), in);
}

// Fitting the width (1) can overflow only downwards and fitting the height (2) only sideways, so
// each allows one bar. The window fit (0) allows none and a free ratio (3) both.
void ImageView::setScrollPolicies(int mode)
{
    const Qt::ScrollBarPolicy h = (mode == 2 || mode == 3) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy v = (mode == 1 || mode == 3) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(h);
    setVerticalScrollBarPolicy(v);
}

// The policies come before the ratio because computeFitZoom() may read bar visibility and viewport
// size. The signal goes out before the caller runs applyZoomState(), so listeners hear of the
// ratio before the picture is laid out.
void ImageView::setFitMode(int mode)
{
    m_zoomMode = quint8(mode);
    setScrollPolicies(mode);
    if (mode <= 2)
        m_zoomRatio = computeFitZoom(mode);
    emit sigZoomRatioChanged(m_zoomRatio);
}

// Leaves any fit mode, so later resizes keep this ratio. The limit is applied here, which is why
// the zoom commands can multiply without checking.
void ImageView::setCustomZoom(double ratio)
{
    m_zoomMode = 3;
    m_zoomRatio = clampZoomRatio(ratio, maxZoomRatio());
    setScrollPolicies(3);
    emit sigZoomRatioChanged(m_zoomRatio);
}

// For changes of geometry: a fit is worked out again, since a quarter turn swaps the sides, while
// a free ratio is kept and only limited again.
void ImageView::reapplyZoom(bool centerOnItem)
{
    if (m_zoomMode == 3)
        m_zoomRatio = clampZoomRatio(m_zoomRatio, maxZoomRatio());
    else
        m_zoomRatio = computeFitZoom(m_zoomMode);
    applyZoomState(centerOnItem, QPointF(-1, -1));
    emit sigZoomRatioChanged(m_zoomRatio);
}

// Maps the stored default, numbered as in the context menu, to a zoom mode. Style 1 fits the short
// side: a 1600×900 picture gets mode 2 and fills the height, while a square or tall one gets mode
// 1. Style 2 starts at ratio 1. It does not call applyZoomState(), so the caller has to.
void ImageView::initZoomByViewStyle()
{
    const QSize size = imageSize();
    if (!size.isValid()) {
        GLIM_ERROR(lcImgView);
        return;
    }
    int mode = 0;
    switch (m_data.viewStyle) {
    case 1:
        mode = size.width() > size.height() ? 2 : 1;
        break;
    case 2:
        mode = 3;
        break;
    default:
        mode = 0;
    }
    m_zoomMode = quint8(mode);
    setScrollPolicies(mode);
    m_zoomRatio = mode == 3 ? clampZoomRatio(1.0, maxZoomRatio()) : computeFitZoom(mode);
    emit sigZoomRatioChanged(m_zoomRatio);
}

void ImageView::onActualSize()
{
    setCustomZoom(1.0);
    applyZoomState(true, QPointF(-1, -1));
}

void ImageView::onFitWindow()
{
    setFitMode(0);
    applyZoomState(true, QPointF(-1, -1));
}

// Steps from whatever ratio is in force, a fitted one included: 0.4 with a step of 1.25 becomes
// 0.5, and zooming out returns to 0.4.
void ImageView::onZoomIn()
{
    setCustomZoom(m_zoomRatio * m_data.zoomStep);
    applyZoomState(false, QPointF(-1, -1));
}

void ImageView::onZoomOut()
{
    setCustomZoom(m_zoomRatio / m_data.zoomStep);
    applyZoomState(false, QPointF(-1, -1));
}

// Fit width and fit height also count as not fitted to the window, so from them the first press
// goes to the window fit and the second to actual size.
void ImageView::onChangeView()
{
    if (m_zoomMode != 0)
        onFitWindow();
    else
        onActualSize();
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    m_resizeTimer.start();
}

// A free ratio survives the resize, and only the minimap is brought up to date. The minimap comes
// last because a new fit can change the scroll bars it follows.
void ImageView::onResizeSettled()
{
    if (!isVisible())
        return;
    if (isFitMode() && imageSize().isValid()) {
        m_zoomRatio = computeFitZoom(m_zoomMode);
        applyZoomState(true, QPointF(-1, -1));
        emit sigZoomRatioChanged(m_zoomRatio);
    }
    updateMinimap();
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The order of the tests sets the priority: Shift or a sideways turn scrolls sideways, Alt
    // scrolls vertically, and only then is zooming considered.
    if ((mods & Qt::ShiftModifier) || wheelDeltaHorizontal(event) != 0) {
        scrollBarByWheelHorizontal(horizontalScrollBar(), event);
        return;
    }
    if (mods & Qt::AltModifier) {
        scrollBarByWheelVertical(verticalScrollBar(), event);
        return;
    }
    const bool highRes = isHighResolutionWheel(m_lastHighResWheelTick, event);
    const bool ctrl = mods & Qt::ControlModifier;
    // An unmodified wheel zooms only on a device not seen as high resolution and when the check
    // callback is set and agrees. Ctrl needs neither, but canWheelZoom() must hold for both.
    const bool plainZooms = canWheelZoom() && !highRes && m_data.wheelZoomCheck && m_data.wheelZoomCheck();
    if (canWheelZoom() && (ctrl || plainZooms)) {
        const int delta = wheelDeltaVertical(event);
        if (delta == 0) {
            event->ignore();
            return;
        }
        const double exponent = wheelZoomExponent(delta, ctrl);
        // The exponent makes steps multiply: with a step of 1.25, exponent 1 gives a factor of
        // 1.25 and -2 gives 0.64. Equal turns in and out therefore cancel, as long as no limit is
        // hit.
        setCustomZoom(m_zoomRatio * std::pow(m_data.zoomStep, exponent));
        applyZoomState(false, event->position());
        return;
    }
    scrollBarByWheelVertical(verticalScrollBar(), event);
}

// The base class handles the key first, so the positions set here have the last word. A hidden bar
// is left alone; Enter moves visible ones to the middle of their range.
void ImageView::keyPressEvent(QKeyEvent* event)
{
    QGraphicsView::keyPressEvent(event);
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        if (v->isVisible())
            v->setValue(0);
        break;
    case Qt::Key_End:
        if (v->isVisible())
            v->setValue(v->maximum());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (v->isVisible())
            v->setValue(v->maximum() / 2);
        if (h->isVisible())
            h->setValue(h->maximum() / 2);
        break;
    default:
        break;
    }
}

// With ScrollHandDrag the base class puts a hand cursor on the viewport, so the arrow is set again
// after it. The viewport must be enabled again at the end, or it would get no more mouse input.
void ImageView::mousePressEvent(QMouseEvent* event)
{
    viewport()->setEnabled(false);
    QGraphicsView::mousePressEvent(event);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setEnabled(true);
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    viewport()->setEnabled(false);
    QGraphicsView::mouseReleaseEvent(event);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setEnabled(true);
}

void ImageView::enterEvent(QEnterEvent* event)
{
    QGraphicsView::enterEvent(event);
    viewport()->setCursor(Qt::ArrowCursor);
}

// The picture is taken to be the topmost item without a parent. Another parentless item stacked
// above it would be turned and centred in its place.
QGraphicsItem* ImageView::topItem() const
{
    const QList<QGraphicsItem*> items = m_scene.items(Qt::DescendingOrder);
    for (QGraphicsItem* item : items) {
        if (!item->parentItem())
            return item;
    }
    return nullptr;
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QGraphicsView::mouseDoubleClickEvent(event);
    m_flipH = m_flipV = false;
    m_rotation = 0;
    // Stopped before the values are reset, or its next step would write the old angle and scale
    // back.
    if (m_transformAnimation)
        m_transformAnimation->stop();
    m_currentAngle = 0;
    m_currentScaleX = m_currentScaleY = 1;
    m_startAngle = m_endAngle = 0;
    m_startScaleX = m_endScaleX = m_startScaleY = m_endScaleY = 1;
    applyItemTransform();
    // Sent once rotation and flips are cleared, because the minimap reads currentTransform() in
    // response.
    emit sigRotated();
    emit sigFlipped();
    for (QGraphicsItem* item : m_scene.items())
        item->resetTransform();
    resetTransform();
    QGraphicsItem* item = topItem();
    if (!item) {
        GLIM_ERROR(lcImgView);
        return;
    }
    m_scene.setSceneRect(item->sceneBoundingRect());
    centerOn(item);
}

// Brings any angle into 0 to 359: -90 becomes 270 and 450 becomes 90. The zoom is worked out again
// after the turn because width and height may have changed places; a flip does not need that.
void ImageView::setRotation(int degrees)
{
    m_rotation = ((degrees % 360) + 360) % 360;
    applyTransform();
    reapplyZoom(true);
    emit sigRotated();
}

void ImageView::onRotateRight()
{
    setRotation(m_rotation + 90);
}

void ImageView::onRotateLeft()
{
    setRotation(m_rotation - 90);
}

void ImageView::onFlipH()
{
    m_flipH = !m_flipH;
    applyTransform();
    emit sigFlipped();
}

void ImageView::onFlipV()
{
    m_flipV = !m_flipV;
    applyTransform();
    emit sigFlipped();
}

void ImageView::applyTransform()
{
    if (!topItem()) {
        GLIM_ERROR(lcImgView);
        return;
    }
    double angle = m_rotation;
    const double sx = m_flipH ? -1 : 1;
    const double sy = m_flipV ? -1 : 1;
    // qFuzzyCompare() does not work against 0, so 1 is added to both angles. At the target
    // already, the transform is still applied, which gives a new item its orientation without an
    // animation.
    if (qFuzzyCompare(m_currentAngle + 1, angle + 1) && qFuzzyCompare(m_currentScaleX, sx) &&
        qFuzzyCompare(m_currentScaleY, sy)) {
        applyItemTransform();
        return;
    }
    if (!m_transformAnimation) {
        m_transformAnimation = new QVariantAnimation(this);
        m_transformAnimation->setDuration(150);
        m_transformAnimation->setEasingCurve(QEasingCurve::Linear);
        // Reads start and end from the members, so the one animation object can be given a new
        // goal without reconnecting.
        connect(m_transformAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const double t = v.toDouble();
            m_currentAngle = m_startAngle + (m_endAngle - m_startAngle) * t;
            m_currentScaleX = m_startScaleX + (m_endScaleX - m_startScaleX) * t;
            m_currentScaleY = m_startScaleY + (m_endScaleY - m_startScaleY) * t;
            applyItemTransform();
        });
        // Brings the end angle back into 0 to 359 (360 becomes 0, -90 becomes 270), the range of
        // m_rotation, so the comparison at the top of applyTransform() holds next time.
        connect(m_transformAnimation, &QVariantAnimation::finished, this, [this] {
            int a = int(m_endAngle) % 360;
            if (a < 0)
                a += 360;
            m_currentAngle = a;
            m_currentScaleX = m_endScaleX;
            m_currentScaleY = m_endScaleY;
            applyItemTransform();
        });
    }
    m_transformAnimation->stop();
    // Picks the shorter way round: from 270 to 0 the target becomes 360, a quarter turn onwards
    // instead of three back. Starting from the m_current* values lets a second command during the
    // animation go on from where the picture is.
    while (angle - m_currentAngle > 180)
        angle -= 360;
    while (angle - m_currentAngle < -180)
        angle += 360;
    m_startAngle = m_currentAngle;
    m_endAngle = angle;
    m_startScaleX = m_currentScaleX;
    m_endScaleX = sx;
    m_startScaleY = m_currentScaleY;
    m_endScaleY = sy;
    m_transformAnimation->setStartValue(0.0);
    m_transformAnimation->setEndValue(1.0);
    m_transformAnimation->start();
}

void ImageView::applyItemTransform()
{
    QGraphicsItem* item = topItem();
    if (!item)
        return;
    QTransform t;
    t.rotate(m_currentAngle);
    t.scale(m_currentScaleX, m_currentScaleY);
    item->setTransform(t);
    // Turning about the origin moves the picture off it: 800×600 turned by 90 degrees covers x
    // from -600 to 0, so it is shifted right by 600. The scene rectangle is set after the shift to
    // match what the scroll bars must cover.
    const QRectF r = item->sceneBoundingRect();
    if (r.topLeft() != QPointF(0, 0))
        item->moveBy(-r.left(), -r.top());
    const QRectF moved = item->sceneBoundingRect();
    m_scene.setSceneRect(moved);
    centerOn(moved.center());
}

// The wish is stored even when no minimap can be made yet, so a later updateMinimap() can still
// create it. The signal is sent only on a real change, since it may lead to a settings write.
void ImageView::updateMinimapState(bool show)
{
    const bool changed = m_minimapShown != show;
    m_minimapShown = show;
    if (show) {
        updateMinimap();
    } else if (m_minimap) {
        delete m_minimap;
        m_minimap = nullptr;
    }
    if (QAction* a = actionFor(glim_image::Minimap))
        a->setChecked(m_minimapShown);
    if (changed)
        emit sigMinimapStateChanged(show);
}

void ImageView::updateMinimap()
{
    if (!m_minimapShown)
        return;
    if (!m_minimap) {
        QPixmap pixmap = getImg4Minimap();
        // A picture still on its way is no error; the next call simply tries again.
        if (pixmap.isNull()) {
            if (!isMinimapPicturePending())
                GLIM_ERROR(lcImgView);
            return;
        }
        // Always 400 px high with the width in proportion: 4000×2000 becomes 800×400, and smaller
        // pictures are enlarged.
        pixmap = pixmap.scaledToHeight(400, Qt::SmoothTransformation);
        m_minimap = new Minimap4Img(std::clamp(m_data.minimapScale, 0.5, 2.0), this);
        // The minimap is the context object, so both connections end when updateMinimapState()
        // deletes it.
        connect(this, &ImageView::sigRotated, m_minimap, [this] { m_minimap->setImageTransform(currentTransform()); });
        connect(this, &ImageView::sigFlipped, m_minimap, [this] { m_minimap->setImageTransform(currentTransform()); });
        m_minimap->setSource(pixmap, horizontalScrollBar(), verticalScrollBar());
        m_minimap->setImageTransform(currentTransform());
        m_minimap->updateDPR(m_dpr);
        // Without a visible scroll bar the whole picture is in view, and the minimap is not
        // brought up.
        if (horizontalScrollBar()->isVisible() || verticalScrollBar()->isVisible())
            m_minimap->startShowTimer();
        m_minimap->raise();
    }
    m_minimap->updatePosition();
}

void ImageView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu does not own the actions added from the registry, so they outlive it; its submenus
    // go with it.
    QMenu menu(this);
    fillContextMenu(&menu);
    menu.exec(event->globalPos());
}

// Appends to whatever the menu already holds. Commands that have no action for this view are
// skipped.
void ImageView::fillContextMenu(QMenu* menu)
{
    if (!menu->isEmpty())
        menu->addSeparator();
    for (glim_image::Action id :
         {glim_image::RotateRight, glim_image::RotateLeft, glim_image::FlipH, glim_image::FlipV}) {
        if (QAction* a = actionFor(id))
            menu->addAction(a);
    }
    menu->addSeparator();
    if (m_data.isMainWnd && viewType() != glim_image::VT_Animated) {
        QMenu* sub = menu->addMenu(QCoreApplication::translate("ImageViewer", "Default Display Mode"));
        auto* group = new QActionGroup(sub);
        group->setExclusive(true);
        // The macro only marks the texts for translation; the lookup happens in the loop and must
        // use the same context.
        const char* texts[3] = {QT_TRANSLATE_NOOP("SettingsWndFileType", "Auto Fit"),
                                QT_TRANSLATE_NOOP("SettingsWndFileType", "Fit Short Side"),
                                QT_TRANSLATE_NOOP("SettingsWndFileType", "Prefer Full Size")};
        for (int i = 0; i < 3; ++i) {
            QAction* a = sub->addAction(QCoreApplication::translate("SettingsWndFileType", texts[i]));
            a->setCheckable(true);
            a->setData(i);
            a->setChecked(i == m_data.viewStyle);
            group->addAction(a);
            // Only announces the choice; the picture on screen keeps its zoom here.
            connect(a, &QAction::triggered, this, [this, i] { emit sigUpdateDefaultViewMode(i); });
        }
    }
    if (QAction* a = actionFor(glim_image::Minimap))
        menu->addAction(a);
    // A background can be seen only through transparent parts, so opaque pictures get no such
    // menu. "None" is offered only outside theme 0.
    if (hasAlphaChannel()) {
        QMenu* sub = menu->addMenu(QCoreApplication::translate("ImageViewer", "Background"));
        if (m_theme != 0) {
            if (QAction* a = actionFor(glim_image::BgNone))
                sub->addAction(a);
        }
        for (glim_image::Action id :
             {glim_image::BgTransparent, glim_image::BgBlack, glim_image::BgGrey, glim_image::BgWhite}) {
            if (QAction* a = actionFor(id))
                sub->addAction(a);
        }
    }
}
