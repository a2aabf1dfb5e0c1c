/*
 * Shows an animation in the bitmap view by taking whole frames from a player and asking the base
 * class to scale each one. loadSource() picks the decoder by container type and starts a
 * ThreadedPlayer; from then on frames come in through onFrameChanged(). The absence of m_pixItem
 * marks the first frame, which fixes the picture size, creates the item and sets the zoom, while
 * later frames just request a new scaled image. m_currentFrame keeps the unscaled frame that
 * zooming, the clipboard and the minimap work from. m_player is null before a load and after a
 * failed one, so the playback methods check it.
 */
#include "viewers/picture/gif/imageview4animated.h"

#include "viewers/picture/gif/apngplayer.h"
#include "viewers/picture/gif/nsgifplayer.h"
#include "viewers/picture/gif/threadedplayer.h"
#include "viewers/picture/gif/webpplayer.h"
#include "viewers/picture/picloadresult.h"
#include "viewers/picture/picturelog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

ImageView4Animated::ImageView4Animated(const ContextData& data, QWidget* parent) : ImageView4Bitmap(data, parent)
{
    setSerialScaling(true);
}

ImageView4Animated::~ImageView4Animated()
{
    detachScaleState();
}

// The ratio applies to both sides, hence the square root of 2^26 over the area. A 4096 x 4096
// frame has 2^24 pixels and gets 2; 400 x 400 would get about 20.5 and is cut to 20. A frame above
// 2^26 pixels still gets 1, so it can be shown at its own size.
double ImageView4Animated::zoomBoundFor(const QSize& frame)
{
    const qint64 area = qint64(frame.width()) * qint64(frame.height());
    // Two negative sides multiply to a positive area, which is why the width is tested as well.
    if (area <= 0 || frame.width() <= 0)
        return 20.0;
    return std::clamp(std::sqrt(67108864.0 / double(area)), 1.0, 20.0);
}

double ImageView4Animated::maxZoomRatio() const
{
    return zoomBoundFor(imageSize());
}

void ImageView4Animated::loadSource(const QVariant& source)
{
    // Clearing the scene deletes its items, so the pointer has to be dropped with it. The null
    // pointer also makes onFrameChanged() treat the next frame as a first one.
    m_scene.clear();
    m_pixItem = nullptr;
    m_currentFrame = QImage();
    m_frameSize = QSize();
    cancelScaling();
    // Deleting the old player cuts its connections, so it can't signal into the view while the new
    // picture loads.
    delete m_player;
    m_player = nullptr;

    QByteArray data;
    QString path;
    int container = 0;
    // Any other kind of variant leaves data empty and ends in the error below.
    if (source.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = source.toMap();
        data = map.value(QStringLiteral("data")).toByteArray();
        path = map.value(QStringLiteral("path")).toString();
        container = map.value(QStringLiteral("container")).toInt();
    }
    if (data.isEmpty()) {
        GLIM_ERROR(lcImgView);
        return;
    }
    // Only a recipe for the decoder is made here; ThreadedPlayer gets it and creates the decoder
    // itself.
    ThreadedPlayer::Factory factory;
    switch (container) {
    case ContainerGif:
        factory = [] { return new NsGifPlayer; };
        break;
    case ContainerPng:
        factory = [] { return new ApngPlayer; };
        break;
    case ContainerWebp:
        factory = [] { return new WebpPlayer; };
        break;
    default:
        GLIM_ERROR(lcImgView) << path;
        return;
    }
    // Frames are decoded and timed on the player's own thread; the first one builds the picture item.
    auto* player = new ThreadedPlayer(std::move(factory), this);
    m_player = player;
    m_path = path;
    // Connected before load(), so that signals emitted while loading are not lost.
    connect(player, &AnimatedFrameSource::sigFrameChanged, this, &ImageView4Animated::onFrameChanged);
    connect(player, &AnimatedFrameSource::sigStateChanged, this, &ImageView4Animated::onStateChanged);
    connect(player, &ThreadedPlayer::sigLoadFailed, this, &ImageView4Animated::onLoadFailed);
    if (!player->load(data)) {
        GLIM_ERROR(lcImgView) << path;
        delete m_player;
        m_player = nullptr;
    }
}

void ImageView4Animated::onLoadFailed()
{
    GLIM_ERROR(lcImgView) << m_path;
    // The player is the sender: it goes after its signal has returned.
    if (m_player)
        m_player->deleteLater();
    m_player = nullptr;
    // Runs after m_player is cleared: isMultiFrame() is then false and the frame actions are
    // switched off.
    updateActionState();
    emit sigLoadFailed();
}

void ImageView4Animated::showFirstFrame()
{
    // Set first, because imageSize() returns it and the zoom limit depends on it. The item must
    // then exist before applyZoomState(), which refuses to work without one.
    m_frameSize = m_player->frameSize();
    // The item starts empty: painting the whole frame before its zoomed copy arrives would touch every pixel of it on
    // this thread (and upload it all on the OpenGL viewport). A frame shown at its own size is set at once below.
    createPixItem(QPixmap(), m_frameSize);
    initZoomByViewStyle();
    applyZoomState(true, QPointF(-1, -1));
    updateActionState();
}

void ImageView4Animated::onFrameChanged(QImage frame)
{
    if (frame.isNull())
        return;
    // Stored before anything else, since both branches below end in applyZoomState(), which reads
    // it.
    m_currentFrame = frame;
    const bool first = !m_pixItem;
    if (!first)
        applyZoomState(false, QPointF(-1, -1));
    else if (m_player)
        showFirstFrame();
    int index = 0, count = 1;
    if (m_player) {
        index = m_player->currentIndex();
        // A count of at least 1 keeps the modulo below from dividing by zero, and the modulo keeps
        // the reported index under the count.
        count = std::max(1, m_player->frameCount());
    }
    emit sigCurFrameIndex(index < 0 ? 0 : index % count, count);
    if (first)
        emit sigFirstFrame();
}

void ImageView4Animated::onStateChanged(bool playing)
{
    emit sigStateChanged(playing);
}

void ImageView4Animated::applyZoomState(bool centerOnItem, const QPointF& anchor)
{
    if (!m_pixItem || m_currentFrame.isNull()) {
        GLIM_ERROR(lcImgView);
        return;
    }
    // Scaling starts from the full frame each time, never from an earlier scaled copy, so repeated
    // zooming loses no detail.
    requestScaledImage(m_currentFrame, zoomedImageSize(m_currentFrame.size()), centerOnItem, anchor);
}

void ImageView4Animated::applyScaledPixmap(const QPixmap& pixmap, bool centerOnItem, double anchorX, double anchorY)
{
    setPixmapKeepAnchor(pixmap, centerOnItem, anchorX, anchorY, false);
}

void ImageView4Animated::copy2Clipboard()
{
    if (m_currentFrame.isNull())
        return;
    // Copies the decoded frame with the view's transform applied, not the scaled pixmap in the
    // scene.
    QGuiApplication::clipboard()->setImage(m_currentFrame.transformed(currentTransform(), Qt::SmoothTransformation),
                                           QClipboard::Clipboard);
}

void ImageView4Animated::updateActionState()
{
    for (glim_image::Action id : {glim_image::NextFrame, glim_image::PrevFrame, glim_image::PlayPause}) {
        // An action may be absent, so each one is checked.
        if (QAction* a = actionFor(id))
            a->setEnabled(isMultiFrame());
    }
}

QPixmap ImageView4Animated::getImg4Minimap() const
{
    if (m_currentFrame.isNull()) {
        GLIM_ERROR(lcImgView);
        return QPixmap();
    }
    // The minimap smooths what it gets down to its own height on this thread: a tall frame is first cut down by
    // sampling, whose cost follows the small result, not the frame.
    if (m_currentFrame.height() > kMinimapSourceHeight)
        return QPixmap::fromImage(m_currentFrame.scaledToHeight(kMinimapSourceHeight, Qt::FastTransformation));
    return QPixmap::fromImage(m_currentFrame);
}

bool ImageView4Animated::hasAlphaChannel() const
{
    return m_player && m_player->hasTransparency();
}

void ImageView4Animated::fillContextMenu(QMenu* menu)
{
    QList<glim_image::Action> ids;
    if (m_player && m_player->frameCount() > 1)
        ids << glim_image::PlayPause << glim_image::NextFrame << glim_image::PrevFrame;
    ids << glim_image::FitWidth << glim_image::FitHeight << glim_image::ZoomIn << glim_image::ZoomOut
        << glim_image::ChangeView;
    for (glim_image::Action id : ids) {
        if (QAction* a = actionFor(id))
            menu->addAction(a);
    }
    // Names ImageView directly, so an override in ImageView4Bitmap would not run. The entries
    // above come first in the menu.
    ImageView::fillContextMenu(menu);
}

void ImageView4Animated::mouseDoubleClickEvent(QMouseEvent* event)
{
    ImageView4Bitmap::mouseDoubleClickEvent(event);
    // Starts the animation over from its first frame, in addition to what the base class does on a
    // double click.
    if (m_player)
        m_player->jumpToFrame(0);
    // Comes last, so it holds whatever the base handler did with the event.
    event->accept();
}

bool ImageView4Animated::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

void ImageView4Animated::togglePlay()
{
    if (!m_player)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void ImageView4Animated::stepForward()
{
    // Stepping works only while paused; during playback the player's own timing decides the frame.
    if (m_player && !m_player->isPlaying())
        m_player->step(1);
}

void ImageView4Animated::stepBackward()
{
    if (m_player && !m_player->isPlaying())
        m_player->step(-1);
}

int ImageView4Animated::frameCount() const
{
    return m_player ? m_player->frameCount() : 0;
}

int ImageView4Animated::loopCount() const
{
    // 0 means there is no player. NsGifPlayer itself answers -1 for an endless animation.
    return m_player ? m_player->loopCount() : 0;
}

bool ImageView4Animated::isMultiFrame() const
{
    return m_player && m_player->frameCount() > 1;
}
