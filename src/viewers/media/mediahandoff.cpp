/*
 * Carries playback state from one viewer to another through the settings store and a per-window
 * speed table. The main window writes its state with saveSeparatedState(), and postLoad() in the
 * separated window reads it back, applies it and clears it. Positions per file go through one list
 * of recents, written by saveRecentPosition() and read when play() is asked to resume. The player
 * is set from outside and may be null, which most methods take as nothing to do.
 */
#include "viewers/media/mediahandoff.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediaslider.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/qmdkplayer.h"

#include <QApplication>
#include <QHash>

using namespace glim_media;

namespace {

// Shared by all viewers of the process, so the notice is shown once per run and not once per file.
bool g_systemMutedToastShown = false;

QHash<int, double>& speedByWindow()
{
    static QHash<int, double> speeds;
    return speeds;
}

} // namespace

double rememberedSpeed(int wndIndex)
{
    return speedByWindow().value(wndIndex, 1.0);
}

void rememberSpeed(int wndIndex, double speed)
{
    speedByWindow().insert(wndIndex, speed);
}

MediaHandoff::MediaHandoff(MediaViewer* viewer) : QObject(viewer), m_viewer(viewer) {}

bool MediaHandoff::isMainWnd() const
{
    return viewerContextIsMainWnd(m_viewer->context());
}

// The answer is -1 without a player, because 0 is a real position, the start of the file.
qint64 MediaHandoff::currentPositionMs() const
{
    return m_player ? m_player->position() : -1;
}

void MediaHandoff::pauseIfPlaying()
{
    if (m_player && m_player->isPlaying())
        m_player->pause();
}

// The mark is kept on the top-level window and not in this object, so a later viewer in the same
// window finds it and does not connect again. The lambda holds the index by value and has qApp as
// its context, so it still runs when this viewer was deleted before the window.
void MediaHandoff::ensureSpeedCleanup()
{
    if (!m_viewer->window())
        return;
    QWidget* top = m_viewer->window();
    if (top->property("_glim_media_speed_cleanup_connected").toBool())
        return;
    top->setProperty("_glim_media_speed_cleanup_connected", true);
    const int index = viewerContextWndIndex(m_viewer->context());
    QObject::connect(top, &QObject::destroyed, qApp, [index] { rememberSpeed(index, 1.0); });
}

// Needs a player: neither branch checks for one. Audio and video each have their own setting for
// resuming.
void MediaHandoff::play()
{
    const bool resume =
        SettingsHelper::instance()
            ->getIni(m_viewer->mediaKind() == MediaKind::Audio ? QStringLiteral("Media/audio_remember_playback_pos")
                                                               : QStringLiteral("Media/video_remember_playback_pos"))
            .toBool();
    if (resume)
        m_player->playFrom(recentPosition());
    else
        m_player->play();
}

qint64 MediaHandoff::recentPosition() const
{
    const QString path = m_viewer->context() ? m_viewer->context()->path() : QString();
    return recentPositionIn(SettingsHelper::instance()->getIni(QStringLiteral("Media/media_recents")).toList(), path);
}

void MediaHandoff::saveRecentPosition(bool failed)
{
    const QString path = m_viewer->context() ? m_viewer->context()->path() : QString();
    // A separated window does not write to the list, and neither does a viewer with no path; the
    // stored position then stays as it was.
    if (!m_player || path.isEmpty() || !isMainWnd() || failed)
        return;
    const QVariantList list = SettingsHelper::instance()->getIni(QStringLiteral("Media/media_recents")).toList();
    SettingsHelper::instance()->setIni(QStringLiteral("Media/media_recents"),
                                       withRecentPosition(list, path, m_player->position()));
}

void MediaHandoff::postLoad()
{
    ViewerContext* ctx = m_viewer->context();
    // Runs before the test for video below, so a standalone seek applies to audio files too.
    if (m_player && ctx && ctx->properties().contains(QStringLiteral("standalone_seek_ms"))) {
        const qint64 target = ctx->property(QStringLiteral("standalone_seek_ms")).toLongLong();
        const bool ok = m_player->seek(target);
        qCInfo(lcMedia) << "[media]"
                        << "standalone seek" << target << ok;
    }
    if (m_player && !g_systemMutedToastShown && !m_player->isMuted() && isSysMuted()) {
        emit sigToast(MediaViewer::tr("The system is muted"));
        g_systemMutedToastShown = true;
    }
    if (m_viewer->mediaKind() != MediaKind::Video || !m_player)
        return;
    // The slider places marks by their share of the groove, from 0 to 1, so the chapters are
    // passed together with the duration.
    if (MediaSlider* slider = m_viewer->slider())
        slider->setChapters(chapterMarks(m_player->mediaInfo().chapters(), m_player->duration()));
    if (isMainWnd() || !ctx)
        return;
    const QVariantMap state = SettingsHelper::instance()->getIni(QStringLiteral("Others/separated_data")).toMap();
    // State left by a different file must not move this one; it is neither applied nor cleared.
    if (state.value(QStringLiteral("path")).toString() != ctx->path()) {
        GLIM_ERROR(lcMedia) << "separated data for another path";
        return;
    }
    const qint64 time = state.value(QStringLiteral("time")).toLongLong();
    if (time != 0)
        m_player->seek(time);
    if (!state.value(QStringLiteral("is_playing")).toBool())
        m_player->pause();
    const int rotation = state.value(QStringLiteral("rotation")).toInt();
    if (rotation != 0)
        m_player->rotate(rotation);
    if (m_player->hasTimeline()) {
        const double speed = state.value(QStringLiteral("speed")).toDouble();
        // A missing speed reads as 0, which leaves the player's own speed alone.
        if (speed > 0) {
            m_player->setSpeed(speed);
            emit sigSpeedChanged();
        }
    }
    // Cleared once applied, so opening the same file in another separated window does not repeat
    // the old position and rotation.
    SettingsHelper::instance()->setIni(QStringLiteral("Others/separated_data"), QVariant());
}

void MediaHandoff::saveSeparatedState()
{
    if (!isMainWnd() || !m_player || !m_viewer->context())
        return;
    // The state is gathered before the pause at the end; pausing first would store is_playing as
    // false, and the separated window would open paused.
    QVariantMap state;
    state.insert(QStringLiteral("path"), m_viewer->context()->path());
    state.insert(QStringLiteral("time"), m_player->position());
    state.insert(QStringLiteral("is_playing"), m_player->isPlaying());
    state.insert(QStringLiteral("rotation"), m_player->rotation());
    state.insert(QStringLiteral("speed"), m_player->speed());
    SettingsHelper::instance()->setIni(QStringLiteral("Others/separated_data"), state);
    if (m_player->isPlaying())
        m_player->pause();
}

bool MediaHandoff::isSysMuted()
{
    // No system mixer is reachable from here: the default output counts as not muted.
    qCDebug(lcMedia) << "[media]"
                     << "isSysMuted" << 0;
    return false;
}
