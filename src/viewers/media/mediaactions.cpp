/*
 * Creates the viewer's actions in init(), with most shortcuts read from the settings, and routes
 * each trigger to the player, to the viewer or to a private method here. setPlayer() must come
 * before init(), which reads the mute and loop state from the player and connects to it. Results
 * go outwards as sigToast and sigSpeedChanged. Loop is stored for the main window only, while
 * speed is passed to rememberSpeed() with the window's index.
 */
#include "viewers/media/mediaactions.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "viewers/media/mediahandoff.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/qmdkplayer.h"

using namespace glim_media;

namespace {

QString keySetting(const char* key)
{
    return SettingsHelper::instance()->getIni(QAnyStringView(key)).toString();
}

} // namespace

// The viewer becomes the QObject parent and so deletes this object; the registry is held by
// reference and must stay alive while actions are being added.
MediaActions::MediaActions(MediaViewer* viewer, ViewerActionRegistry<quint8>& actions)
    : QObject(viewer), m_viewer(viewer), m_actions(actions)
{
}

void MediaActions::init()
{
    // Takes the settings key instead of the shortcut itself; a null key registers the action with
    // an empty shortcut.
    auto add = [this](quint8 id, const char* key, const QString& text, bool checkable = false) {
        return m_actions.addAction(id, key ? keySetting(key) : QString(), text, checkable);
    };
    QAction* play = add(MediaViewer::PlayPause, "Keyboard/media_play_pause", MediaViewer::tr("Play / Pause"));
    QAction* start = add(MediaViewer::GoStart, "Keyboard/media_go_start", MediaViewer::tr("Go to start"));
    QAction* mute = add(MediaViewer::Mute, "Keyboard/media_mute", MediaViewer::tr("Mute"), true);
    // setChecked() does not emit triggered, so showing the player's present state raises no toast
    // and stores nothing, here and for loop below.
    mute->setChecked(m_player->isMuted());
    QAction* loop = add(MediaViewer::Loop, "Keyboard/media_loop", MediaViewer::tr("Loop"), true);
    loop->setChecked(m_player->isLoop());
    QAction* fwd = add(MediaViewer::Forward, "Keyboard/media_forward", MediaViewer::tr("Forward"));
    QAction* fwd5 = add(MediaViewer::Forward5, "Keyboard/media_forward_5", MediaViewer::tr("Forward 5s"));
    QAction* fwd15 = add(MediaViewer::Forward15, "Keyboard/media_forward_15", MediaViewer::tr("Forward 15s"));
    QAction* back = add(MediaViewer::Backward, "Keyboard/media_backward", MediaViewer::tr("Backward"));
    QAction* back5 = add(MediaViewer::Backward5, "Keyboard/media_backward_5", MediaViewer::tr("Backward 5s"));
    QAction* back15 = add(MediaViewer::Backward15, "Keyboard/media_backward_15", MediaViewer::tr("Backward 15s"));
    QAction* framePrev = add(MediaViewer::FramePrev, "Keyboard/media_frame_prev", MediaViewer::tr("Previous Frame"));
    QAction* frameNext = add(MediaViewer::FrameNext, "Keyboard/media_frame_next", MediaViewer::tr("Next Frame"));
    QAction* framePrev5 =
        add(MediaViewer::FramePrev5, "Keyboard/media_frame_prev_5", MediaViewer::tr("Previous 5 Frames"));
    QAction* frameNext5 = add(MediaViewer::FrameNext5, "Keyboard/media_frame_next_5", MediaViewer::tr("Next 5 Frames"));
    QAction* faster = add(MediaViewer::SpeedUp, "Keyboard/media_speed_increase", MediaViewer::tr("Faster"));
    QAction* slower = add(MediaViewer::SpeedDown, "Keyboard/media_speed_decrease", MediaViewer::tr("Slower"));
    QAction* speedReset = add(MediaViewer::SpeedReset, "Keyboard/media_speed_reset", MediaViewer::tr("Reset Speed"));
    QAction* rotR = add(MediaViewer::RotateRight, "Keyboard/media_rotate_r", MediaViewer::tr("Rotate Right"));
    QAction* rotL = add(MediaViewer::RotateLeft, "Keyboard/media_rotate_l", MediaViewer::tr("Rotate Left"));
    QAction* rotReset = add(MediaViewer::RotateReset, "Keyboard/media_rotate_reset", MediaViewer::tr("Reset Rotation"));

    connect(play, &QAction::triggered, this, [this] {
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
    });
    connect(start, &QAction::triggered, this, [this] { m_player->seek(0); });
    // The toast reads the state back from the player, so it reports what took effect; the loop
    // toast uses the action's own check mark.
    connect(mute, &QAction::triggered, this, [this](bool checked) {
        m_player->setMuted(checked);
        emit sigToast(m_player->isMuted() ? MediaViewer::tr("Mute: On") : MediaViewer::tr("Mute: Off"));
    });
    connect(loop, &QAction::triggered, this, [this](bool checked) {
        m_player->setLoop(checked);
        // Other windows can loop too, but their choice does not overwrite the stored one.
        if (viewerContextIsMainWnd(m_viewer->context()))
            SettingsHelper::instance()->setIni(QStringLiteral("Media/repeat"), checked);
        emit sigToast(checked ? MediaViewer::tr("Loop: On") : MediaViewer::tr("Loop: Off"));
    });
    // These six have the player itself as receiver and stay bound to the one set when init() ran.
    // The lambdas look m_player up at each trigger, so they follow a later setPlayer().
    connect(fwd, &QAction::triggered, m_player, &QMDKPlayer::seekForwardShort);
    connect(fwd5, &QAction::triggered, m_player, &QMDKPlayer::seekForwardMedium);
    connect(fwd15, &QAction::triggered, m_player, &QMDKPlayer::seekForwardLong);
    connect(back, &QAction::triggered, m_player, &QMDKPlayer::seekBackwardShort);
    connect(back5, &QAction::triggered, m_player, &QMDKPlayer::seekBackwardMedium);
    connect(back15, &QAction::triggered, m_player, &QMDKPlayer::seekBackwardLong);
    // The sign gives the direction: -1 is one frame back, 5 is five frames on.
    connect(framePrev, &QAction::triggered, this, [this] { m_player->stepFrames(-1); });
    connect(frameNext, &QAction::triggered, this, [this] { m_player->stepFrames(1); });
    connect(framePrev5, &QAction::triggered, this, [this] { m_player->stepFrames(-5); });
    connect(frameNext5, &QAction::triggered, this, [this] { m_player->stepFrames(5); });
    connect(faster, &QAction::triggered, this, [this] { changeSpeed(true); });
    connect(slower, &QAction::triggered, this, [this] { changeSpeed(false); });
    connect(speedReset, &QAction::triggered, this, &MediaActions::resetSpeed);
    // The turn is added to the current angle without wrapping here: from 270 a right turn asks for
    // 360, and from 0 a left turn asks for -90.
    connect(rotR, &QAction::triggered, this, [this] { m_player->rotate(m_player->rotation() + 90); });
    connect(rotL, &QAction::triggered, this, [this] { m_player->rotate(m_player->rotation() - 90); });
    connect(rotReset, &QAction::triggered, this, [this] { m_player->rotate(0); });

    // The cast relies on the ten digit ids following one another from Digit0, so d = 3 gives
    // Digit0 + 3. The shortcuts are the plain digits and are not read from the settings. Each
    // lambda captures its own copy of d.
    for (int d = 0; d <= 9; ++d) {
        QAction* digit = m_actions.addAction(quint8(MediaViewer::Digit0 + d), QString::number(d), QString(), false);
        connect(digit, &QAction::triggered, this, [this, d] { seekToDigit(d); });
    }
    // Starts ticked, and triggering it sends track -1 whatever its check mark then shows.
    QAction* noSubs = m_actions.addAction(MediaViewer::NoSubtitles, QString(), MediaViewer::tr("No Subtitles"), true);
    noSubs->setChecked(true);
    connect(noSubs, &QAction::triggered, this, [this] { m_player->setSubtitleTrack(-1); });
    QAction* view = add(MediaViewer::ViewMode, "Keyboard/media_view_mode", MediaViewer::tr("View"));
    connect(view, &QAction::triggered, m_viewer, &MediaViewer::cycleViewMode);
}

// Does nothing on a stopped player. A negative result from digitSeekTarget() counts as no target
// and leaves the position alone.
void MediaActions::seekToDigit(int digit)
{
    if (m_player->isStopped())
        return;
    const qint64 target = digitSeekTarget(m_player->duration(), digit);
    if (target >= 0)
        m_player->seek(target);
}

void MediaActions::changeSpeed(bool faster)
{
    // With a duration of 0 the speed keys are ignored; resetSpeed() has no such condition.
    if (m_player->duration() == 0)
        return;
    // Kept to find out whether the step changed anything. If the player leaves its speed as it
    // was, nothing is remembered and no signal goes out. The comparison is fuzzy because the
    // speeds are doubles.
    const double old = m_player->speed();
    if (faster)
        m_player->speedUp();
    else
        m_player->speedDown();
    if (qFuzzyCompare(old, m_player->speed()))
        return;
    rememberSpeed(viewerContextWndIndex(m_viewer->context()), m_player->speed());
    emit sigSpeedChanged();
}

void MediaActions::resetSpeed()
{
    m_player->resetSpeed();
    // Stores 1.0 directly and signals even if the speed was already normal, unlike changeSpeed(),
    // which reads the new value back and skips a step without effect.
    rememberSpeed(viewerContextWndIndex(m_viewer->context()), 1.0);
    emit sigSpeedChanged();
}
