/*
 * Wraps one kit player as a QObject: calls go down to the kit, and its callbacks come back as Qt
 * signals. The methods check for a missing kit and then do nothing or return a neutral value.
 * Seeks and frame steps share the m_seeking flag, and steps asked for during a seek are summed in
 * m_pendingSteps and run once it completes. Volume goes through a MediaVolume model, and drawing
 * is tied to one renderer, which must be detached from the kit before its surface or this object
 * goes away.
 */
#include "viewers/media/qmdkplayer.h"

#include "viewers/media/audioframesink.h"
#include "viewers/media/mdkplayer.h"
#include "viewers/media/mediakitlog.h"

#include "utilities/sharedreadfile.h"
#include "viewers/media/kit/ffinput.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediavolume.h"
#include "viewers/media/visualizerstate.h"
#include "viewers/picture/wheelscroll.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QOpenGLWidget>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <mutex>
#include <vector>

using namespace glim_media;

namespace {
// Shared by all players of the process; the exchange lets exactly one of them log the version.
std::atomic<bool> g_versionLogged{false};
} // namespace

// ---- construction and log ----------------------------------------------------------------------------------------

QMDKPlayer::QMDKPlayer(const QString& logFile, double speedStep, QObject* parent)
    : QObject(parent), m_speedStep(qBound(0.1, speedStep, 16.0)), m_mappedFile(new MapReadFile),
      m_player(new MDKPlayer), m_volume(new MediaVolume(this))
{
    // The kit follows the model's player volume, which is 0 while muted, so the stored volume
    // survives muting.
    connect(m_volume, &MediaVolume::sigPlayerVolumeChanged, this, [this](float v) {
        if (KitPlayer* p = kitPlayer())
            p->setVolume(v);
    });
    connect(m_volume, &MediaVolume::sigVolumeChanged, this, &QMDKPlayer::sigVolumeChanged);
    connect(m_volume, &MediaVolume::sigMuteChanged, this, &QMDKPlayer::sigMuteChanged);
    // The model was constructed before it was connected, so its initial volume is handed over here
    // once.
    if (KitPlayer* p = kitPlayer())
        p->setVolume(m_volume->playerVolume());
    // Captured by value, and connected without a context object, because this adapter is already
    // destroyed when the deferred deletion of m_player runs. With `this` as context the connection
    // would be gone and the mapping would leak.
    MapReadFile* mapped = m_mappedFile;
    // The mapping outlives every read of the kit: it goes only once the kit player object is gone.
    connect(m_player, &QObject::destroyed, [mapped] {
        qCDebug(lcMedia) << "deleting mapped file" << static_cast<const void*>(mapped);
        delete mapped;
    });
    MediaKitLog::forward(logFile);
    if (!g_versionLogged.exchange(true))
        qCInfo(lcMedia) << "[media]"
                        << "MDK version" << MediaKit::instance().version();

    // Callbacks hold this guarded pointer instead of `this`, and each tests it first, so a call
    // that arrives after destruction finds null and does nothing.
    QPointer<QMDKPlayer> self(this);
    m_seekDone = [self](qint64 ret) {
        if (self)
            self->onSeekDone(ret);
    };
    if (KitPlayer* p = kitPlayer()) {
        p->onMediaStatus([self](uint32_t, uint32_t status) {
            if (!self)
                return true;
            // The status is a set of bits, so the flag is tested with & and not by equality.
            if (status & kit::StatusInvalid) {
                qCWarning(lcMedia) << "[media]"
                                   << "MediaStatus Invalid";
                emit self->sigErr();
            }
            return true;
        });
        p->onStateChanged([self](int state) {
            if (!self)
                return;
            switch (state) {
            case kit::Stopped:
                emit self->sigStopped();
                break;
            case kit::Playing:
                emit self->sigPlaying();
                break;
            case kit::Paused:
                emit self->sigPaused();
                break;
            default:
                break;
            }
        });
        p->onMediaInfo([self] {
            if (self)
                emit self->sigMediaInfoReady();
        });
        p->onExternalSubtitle([self](const std::string& url, int track, int result) {
            if (!self)
                return;
            const QString path = QString::fromStdString(url);
            // The bookkeeping is the adapter's thread's.
            QMetaObject::invokeMethod(
                self.data(),
                [self, path, track, result] {
                    if (self)
                        self->onExternalSubtitle(path, track, result);
                },
                Qt::QueuedConnection);
        });
        p->setRenderCallback([self](void* vo) {
            if (!self || !vo)
                return;
            auto* object = static_cast<QObject*>(vo);
            // Both branches only queue a repaint, and drawing happens later in the surface's own
            // event loop. A widget is reached through its update slot; another surface, such as a
            // QWindow, gets an UpdateRequest event.
            if (qobject_cast<QWidget*>(object))
                QMetaObject::invokeMethod(object, "update", Qt::QueuedConnection);
            else
                QCoreApplication::postEvent(object, new QEvent(QEvent::UpdateRequest));
        });
    }
}

QMDKPlayer::~QMDKPlayer()
{
    qCDebug(lcMedia) << "~QMDKPlayer enter" << pointerText(this);
    // The callbacks are removed first, so the kit cannot report into a half-destroyed object while
    // the sink and the renderer are released. The kit player goes last and later, through
    // deleteLater, and takes the mapped file with it.
    if (KitPlayer* p = kitPlayer()) {
        p->onMediaStatus(nullptr);
        p->onStateChanged(nullptr);
        p->setRenderCallback(nullptr);
        p->onMediaInfo(nullptr);
        p->onExternalSubtitle(nullptr);
    }
    setAudioFrameSink(nullptr);
    detachRenderer(m_renderer.data());
    m_player->deleteLater();
    qCDebug(lcMedia) << "~QMDKPlayer exit" << pointerText(this);
}

KitPlayer* QMDKPlayer::kitPlayer() const
{
    return m_player ? m_player->kit() : nullptr;
}

// ---- opening and play state --------------------------------------------------------------------------------------

void QMDKPlayer::setDecoders(const QList<QString>& names)
{
    // An empty list falls back to FFmpeg, so the kit is never given a list without a decoder.
    std::vector<std::string> list;
    if (names.isEmpty()) {
        GLIM_ERROR(lcMedia) << "decoders fallback: FFmpeg";
        list.push_back("FFmpeg");
    } else {
        for (const QString& n : names)
            list.push_back(n.toUtf8().toStdString());
        qCInfo(lcMedia) << "[media]"
                        << "decoders" << names;
    }
    if (KitPlayer* p = kitPlayer())
        p->setDecoders(kit::TypeVideo, list);
}

void QMDKPlayer::setMedia(const QString& path, bool mapped)
{
    std::string url = path.toUtf8().toStdString();
    // With mapped set, the kit gets a memory address and length in place of the path. If the file
    // cannot be opened or mapped, or is empty, url keeps the path and the kit opens the file
    // itself.
    if (mapped && m_mappedFile->open(path)) {
        const uchar* data = m_mappedFile->map(0, 0);
        const qint64 length = m_mappedFile->mappedSize();
        if (data && length > 0) {
            url = makeMemoryUrl(data, length);
        } else {
            m_mappedFile->unmap();
            m_mappedFile->close();
        }
    }
    // The selected track, the added subtitles and the waiting steps belong to the previous media
    // and would be wrong for the next one.
    m_subtitleTrack = -1;
    m_externalSubtitles.clear();
    m_pendingSteps = 0;
    qCInfo(lcMedia) << "[media]"
                    << "setting media" << QString::fromStdString(url);
    if (KitPlayer* p = kitPlayer())
        p->setMedia(url);
}

void QMDKPlayer::playFrom(qint64 ms)
{
    // The start position is given in prepare, before the state turns to playing, so playback
    // begins at ms without a separate seek.
    if (KitPlayer* p = kitPlayer())
        p->prepare(ms, nullptr, kit::PrepareFromStart);
    play();
}

void QMDKPlayer::play()
{
    if (KitPlayer* p = kitPlayer())
        p->setState(kit::Playing);
}

void QMDKPlayer::pause()
{
    if (KitPlayer* p = kitPlayer())
        p->setState(kit::Paused);
}

void QMDKPlayer::stop()
{
    if (KitPlayer* p = kitPlayer())
        p->setState(kit::Stopped);
}

bool QMDKPlayer::isPlaying() const
{
    const KitPlayer* p = kitPlayer();
    return p && p->state() == kit::Playing;
}

bool QMDKPlayer::isPaused() const
{
    const KitPlayer* p = kitPlayer();
    return p && p->state() == kit::Paused;
}

bool QMDKPlayer::isStopped() const
{
    const KitPlayer* p = kitPlayer();
    // Without a kit player this is true, while isPlaying and isPaused are false, so exactly one
    // state still holds for such an object.
    return !p || p->state() == kit::Stopped;
}

qint64 QMDKPlayer::position() const
{
    const KitPlayer* p = kitPlayer();
    return p ? p->position() : 0;
}

bool QMDKPlayer::hasTimeline() const
{
    // Needs at least one full second: 999 ms gives false, 1000 ms gives true.
    return duration() > 999;
}

// ---- seeking -----------------------------------------------------------------------------------------------------

bool QMDKPlayer::isSeeking() const
{
    // The own flag covers what the kit's status does not show: the time around the request itself
    // and the gap before queued steps run.
    const KitPlayer* p = kitPlayer();
    return (p && (p->mediaStatus() & kit::StatusSeeking)) || m_seeking.load();
}

bool QMDKPlayer::seek(qint64 ms)
{
    KitPlayer* p = kitPlayer();
    // A seek during another one is refused, not queued, and the end itself is no valid target:
    // with a duration of 60000 the last accepted value is 59999.
    if (!p || isSeeking() || ms < 0 || ms >= duration())
        return false;
    // Set before the call, because the completion callback may run before seek() returns; setting
    // it afterwards could leave the flag on with no seek running.
    m_seeking = true;
    const bool ok = p->seek(ms, kit::SeekTime, m_seekDone);
    if (!ok)
        m_seeking = false;
    return ok;
}

bool QMDKPlayer::canStepFrame() const
{
    return !isStopped() && duration() != 0 && mediaInfo().hasVideo();
}

bool QMDKPlayer::stepFrames(int n)
{
    if (n == 0 || !canStepFrame())
        return false;
    // Stepping implies a paused picture, otherwise playback would run on past the requested frame.
    if (isPlaying())
        pause();
    if (isSeeking()) {
        // Steps add up with their sign, so +1, +1 and -1 during one seek become a single step of
        // +1. The true result means accepted, not done.
        m_pendingSteps.fetch_add(n);
        return true;
    }
    return seekFrames(n);
}

bool QMDKPlayer::seekFrames(int n)
{
    KitPlayer* p = kitPlayer();
    m_seeking = true;
    const bool ok = p && p->seek(n, kit::SeekStep, m_seekDone);
    // No completion will follow a refused request, so the flag and any waiting steps are cleared
    // here; otherwise later seeks would stay blocked.
    if (!ok) {
        m_seeking = false;
        m_pendingSteps = 0;
    }
    return ok;
}

void QMDKPlayer::onSeekDone(qint64 ret)
{
    emit sigSeekDone(qlonglong(ret));
    // m_seeking deliberately stays set while steps wait, so no ordinary seek can slip in before
    // them. The queued call runs them on this object's thread, outside the kit's callback.
    if (m_pendingSteps.load() != 0) {
        QMetaObject::invokeMethod(this, "processPendingSteps", Qt::QueuedConnection);
        return;
    }
    m_seeking = false;
    // Steps added while the flag was being cleared still run, once.
    if (m_pendingSteps.load() != 0 && !m_seeking.exchange(true))
        QMetaObject::invokeMethod(this, "processPendingSteps", Qt::QueuedConnection);
}

void QMDKPlayer::processPendingSteps()
{
    // Takes the whole sum and resets it in one atomic operation, so a step added at the same
    // moment is counted either now or in the next round.
    const int n = m_pendingSteps.exchange(0);
    if (n != 0 && canStepFrame())
        seekFrames(n);
    else
        m_seeking = false;
}

// ---- speed, loop, volume -----------------------------------------------------------------------------------------

bool QMDKPlayer::setSpeed(double rate)
{
    // An out-of-range rate is still applied at the nearest limit, and false only tells the caller
    // so: 20 plays at 16 and returns false.
    bool ok = true;
    if (rate > 16.0) {
        m_speed = 16.0;
        ok = false;
    } else if (rate < 0.1) {
        m_speed = 0.1;
        ok = false;
    } else {
        m_speed = rate;
    }
    if (KitPlayer* p = kitPlayer())
        p->setPlaybackRate(float(m_speed));
    return ok;
}

void QMDKPlayer::setLoop(bool on)
{
    m_loop = on;
    if (KitPlayer* p = kitPlayer())
        p->setLoop(on ? -1 : 0);
}

void QMDKPlayer::setVolume(float v)
{
    m_volume->setVolume(v);
}

float QMDKPlayer::volume() const
{
    return m_volume->volume();
}

void QMDKPlayer::adjustVolumeByWheel(int angleDelta)
{
    // Starts from the stored volume even while muted, and setVolume clamps the sum and unmutes: a
    // delta of 120 at 0.5 gives 0.52.
    m_volume->setVolume(m_volume->volume() + volumeStepFromWheel(angleDelta));
}

void QMDKPlayer::setMuted(bool muted)
{
    m_volume->setMuted(muted);
}

bool QMDKPlayer::isMuted() const
{
    return m_volume->isMuted();
}

// ---- surface -----------------------------------------------------------------------------------------------------

void QMDKPlayer::setBackgroundColor(const QColor& color, QObject*)
{
    if (KitPlayer* p = kitPlayer())
        p->setBackgroundColor(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()),
                              m_renderer.data());
}

void QMDKPlayer::setVideoSurfaceSize(QObject* surface, int width, int height)
{
    if (!surface)
        return;
    // A surface without the property yields 0, which is raised to 1. Missing sizes are then
    // computed in device pixels: a width of 800 at ratio 2 becomes 1600.
    const int dpr = qMax(surface->property("devicePixelRatio").toInt(), 1);
    if (width <= 0)
        width = surface->property("width").toInt() * dpr;
    if (height <= 0)
        height = surface->property("height").toInt() * dpr;
    if (!m_renderer) {
        // The first surface is adopted and kept until detachRenderer clears it. The raw address is
        // stored as well, for comparison only, because the guarded pointer is reset when the
        // surface dies.
        m_renderer = surface;
        m_lastRenderer = surface;
        connect(surface, &QObject::destroyed, this, [this](QObject* o) { detachRenderer(o); });
    }
    if (KitPlayer* p = kitPlayer())
        p->setVideoSurfaceSize(width, height, m_renderer.data());
}

void QMDKPlayer::setVideoSurfaceSize(int width, int height, void* vo)
{
    if (KitPlayer* p = kitPlayer())
        p->setVideoSurfaceSize(width, height, vo);
}

void QMDKPlayer::setRenderAPI(const KitRenderAPI* api, void* vo)
{
    if (KitPlayer* p = kitPlayer())
        p->setRenderAPI(api, vo);
}

double QMDKPlayer::renderVideo(QObject*)
{
    KitPlayer* p = kitPlayer();
    if (!p || !m_renderer)
        return 0;
    return p->renderVideo(m_renderer.data());
}

bool QMDKPlayer::detachRenderer(QObject* vo)
{
    if (!vo) {
        qCDebug(lcMedia) << "detachRenderer skipped: null vo" << pointerText(this);
        return false;
    }
    // While the surface is being destroyed the guarded pointer already reads null; compare the raw address.
    if (vo != m_renderer.data() && !(m_renderer.isNull() && vo == m_lastRenderer)) {
        qCDebug(lcMedia) << "detachRenderer skipped: renderer mismatch" << pointerText(this) << "vo" << pointerText(vo);
        return false;
    }
    qCDebug(lcMedia) << "detachRenderer" << pointerText(this) << "vo" << pointerText(vo);
    // Cleared before the kit is told, so a second call for the same surface, for example from its
    // destroyed signal, ends at the mismatch check above.
    m_renderer = nullptr;
    m_lastRenderer = nullptr;
    // When called from the destroyed signal the widget part of the object no longer exists, so the
    // cast gives null and no GL context is touched.
    auto* gl = qobject_cast<QOpenGLWidget*>(vo);
    // The kit call below may work on GL resources, which needs the widget's context to be current.
    if (gl)
        gl->makeCurrent();
    if (KitPlayer* p = kitPlayer())
        p->setVideoSurfaceSize(-1, -1, vo);
    if (gl)
        gl->doneCurrent();
    return true;
}

bool QMDKPlayer::destroyGLContext(QObject* vo)
{
    qCDebug(lcMedia) << "destroyGLContext" << pointerText(this) << "vo" << pointerText(vo);
    return detachRenderer(vo);
}

// ---- media information -------------------------------------------------------------------------------------------

KitMediaInfo QMDKPlayer::info() const
{
    const KitPlayer* p = kitPlayer();
    return p ? p->mediaInfo() : KitMediaInfo{};
}

bool QMDKPlayer::isMediaInfoReady() const
{
    const KitPlayer* p = kitPlayer();
    // Reports ready without a kit player, since no sigMediaInfoReady would ever end the wait.
    return !p || p->mediaInfoReady();
}

PlayerMediaInfo QMDKPlayer::mediaInfo() const
{
    return PlayerMediaInfo(info());
}

qint64 QMDKPlayer::duration() const
{
    // Fetches and copies the complete media information for one number, so code that needs it
    // repeatedly should keep the result.
    return mediaInfo().duration();
}

// ---- tracks and subtitles ----------------------------------------------------------------------------------------

void QMDKPlayer::disableVideoTrack()
{
    if (KitPlayer* p = kitPlayer())
        p->setActiveTracks(kit::TypeVideo, {});
}

int QMDKPlayer::subtitleTrackCount() const
{
    return int(info().subtitles.size());
}

QString QMDKPlayer::subtitleTrackTitle(int index) const
{
    return mediaInfo().subtitleTitle(index);
}

void QMDKPlayer::setSubtitleTrack(int index)
{
    KitPlayer* p = kitPlayer();
    // Any negative index switches subtitles off and is stored as -1. The choice is remembered even
    // without a kit player.
    if (index < 0) {
        if (p)
            p->setActiveTracks(kit::TypeSubtitle, {});
        m_subtitleTrack = -1;
    } else {
        if (p)
            p->setActiveTracks(kit::TypeSubtitle, {index});
        m_subtitleTrack = index;
    }
}

bool QMDKPlayer::addExternalSubtitle(const QString& path)
{
    KitPlayer* p = kitPlayer();
    // A path already loaded or still being loaded is refused. True only means that the request was
    // sent; the outcome arrives in onExternalSubtitle.
    if (!p || hasExternalSubtitle(path) || m_pendingSubtitles.contains(path))
        return false;
    m_pendingSubtitles.append(path);
    p->setMediaForType(path.toUtf8().toStdString(), kit::TypeSubtitle);
    return true;
}

void QMDKPlayer::onExternalSubtitle(const QString& path, int track, int result)
{
    // Leaves the waiting list whatever the result, so a refused file can be tried again.
    m_pendingSubtitles.removeAll(path);
    if (result == kit::SubtitleAdded && track >= 0 && !hasExternalSubtitle(path)) {
        m_externalSubtitles.append(ExternalSubtitle{path, track});
        emit sigExternalSubtitleAdded(path, track);
        return;
    }
    const QString reason =
        result == kit::SubtitleTooLarge
            ? QCoreApplication::translate("MediaViewer", "The subtitle file is larger than %1 MB.")
                  .arg(kit::MaxSubtitleBytes / (1024 * 1024))
            : QCoreApplication::translate("MediaViewer", "The subtitle file cannot be read or holds no subtitles.");
    qCWarning(lcMedia) << "[media]"
                       << "external subtitle refused" << path << reason;
    emit sigExternalSubtitleRefused(path, reason);
}

bool QMDKPlayer::hasExternalSubtitle(const QString& path) const
{
    for (const ExternalSubtitle& e : m_externalSubtitles)
        if (e.path == path)
            return true;
    return false;
}

int QMDKPlayer::externalSubtitleIndex(const QString& path) const
{
    for (const ExternalSubtitle& e : m_externalSubtitles)
        if (e.path == path)
            return e.track;
    return -1;
}

// ---- picture -----------------------------------------------------------------------------------------------------

void QMDKPlayer::rotate(int degrees)
{
    if (!m_renderer) {
        GLIM_ERROR(lcMedia);
        return;
    }
    if (isStopped())
        return;
    // Brings the angle into one turn: 450 becomes 90 and -90 becomes 270.
    if (degrees >= 360)
        degrees %= 360;
    else if (degrees < 0)
        degrees += 360;
    m_rotation = degrees;
    if (KitPlayer* p = kitPlayer())
        p->rotate(m_rotation, m_renderer.data());
}

void QMDKPlayer::capture()
{
    if (!m_renderer) {
        GLIM_ERROR(lcMedia) << "capture failed: no renderer";
        return;
    }
    // One capture at a time; the flag is released in the snapshot callback below.
    if (m_capturing.load()) {
        qCInfo(lcMedia) << "[media]"
                        << "duplicate capture requests";
        return;
    }
    KitPlayer* p = kitPlayer();
    if (!p)
        return;
    m_capturing = true;
    KitSnapshot request;
    QPointer<QMDKPlayer> self(this);
    p->snapshot(
        &request,
        [self](const KitSnapshot* result, double) -> std::string {
            if (!self)
                return std::string();
            self->m_capturing = false;
            QImage picture;
            if (result && result->data && result->width > 0 && result->height > 0) {
                // This QImage only wraps the kit's buffer, with four bytes per pixel (7680 per row
                // at width 1920). copy() detaches the picture before the callback returns.
                picture = QImage(result->data, result->width, result->height, result->width * 4,
                                 QImage::Format_RGBA8888_Premultiplied)
                              .copy();
            } else {
                GLIM_ERROR(lcMedia);
            }
            // Emitted on failure too, with a null image, so the requester learns that the capture
            // has ended.
            emit self->sigCaptured(picture);
            return std::string();
        },
        m_renderer.data());
}

// ---- spectrum ----------------------------------------------------------------------------------------------------

bool QMDKPlayer::isAudioFrameSupported()
{
    // A temporary player is created once to ask for the entry, and the answer is kept for the
    // whole run.
    static const bool supported = [] {
        std::unique_ptr<KitPlayer> probe = MediaKit::instance().createPlayer();
        return probe && probe->hasAudioFrameEntry();
    }();
    return supported;
}

void QMDKPlayer::setAudioFrameSink(std::shared_ptr<VisualizerState> state)
{
    KitPlayer* p = kitPlayer();
    if (!p)
        return;
    if (!isAudioFrameSupported()) {
        m_visualizer.reset();
        return;
    }
    // Shares ownership of the state while the sink is set; a null state removes the handler from
    // the kit.
    m_visualizer = state;
    if (!state) {
        p->onAudioFrame(nullptr);
        return;
    }
    p->onAudioFrame(visualizerFrameHandler(state));
}

int glim_media::volumeByWheel(QWheelEvent* event, QMDKPlayer* player)
{
    const int delta = runsAsStandaloneViewer() && player ? wheelDeltaVertical(event) : 0;
    if (delta == 0) {
        // An ignored wheel event goes on to the parent widget, so scrolling still works there when
        // the volume is not to be changed.
        event->ignore();
        return 0;
    }
    player->adjustVolumeByWheel(delta);
    event->accept();
    return delta;
}
