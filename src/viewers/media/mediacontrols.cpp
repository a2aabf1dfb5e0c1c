/*
 * Keeps the control bar in step with the player and passes the user's input back to it. The player
 * must be set before the volume is followed or the bar is built, since both connect to it at once.
 * While playing, a timer copies the player's position to the slider, and the time text is then
 * derived from the slider, not from the player. A drag pauses playback and seeks directly; a seek
 * the player refuses is kept as one pending target and tried again later. Settings that are
 * read-only select the standalone volume controls, otherwise a plain mute button is used.
 */
#include "viewers/media/mediacontrols.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtooltip.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediaslider.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/mediavolumeosd.h"
#include "viewers/media/mediavolumesliderpopup.h"
#include "viewers/media/qmdkplayer.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>

using namespace glim_media;

namespace {

// These code points lie in Unicode's private use area, so they show as icons only in a button
// whose font comes from app_theme::iconFont().
const QChar kGlyphPause(0xE911);
const QChar kGlyphPlay(0xE912);
const QChar kGlyphMuted(0xE914);
const QChar kGlyphSpeaker(0xF002);

} // namespace

MediaControls::MediaControls(MediaViewer* viewer, ViewerActionRegistry<quint8>& actions)
    : QObject(viewer), m_viewer(viewer), m_actions(actions)
{
}

bool MediaControls::isMainWnd() const
{
    return viewerContextIsMainWnd(m_viewer->context());
}

// ---- volume and mute
// ---------------------------------------------------------------------------------------------------

void MediaControls::followVolume()
{
    // Each change restarts the single-shot timer, so a run of changes is written once, 400 ms
    // after the last: changes at 0, 100 and 200 ms give one save at 600 ms.
    if (SettingsHelper::instance()->isReadOnly()) {
        m_volumeSaveTimer = new QTimer(this);
        m_volumeSaveTimer->setSingleShot(true);
        m_volumeSaveTimer->setInterval(400);
        connect(m_volumeSaveTimer, &QTimer::timeout, this, &MediaControls::saveStandaloneVolume);
        connect(m_player, &QMDKPlayer::sigVolumeChanged, this, [this] {
            m_volumeDirty = true;
            m_volumeSaveTimer->start();
        });
    }
    connect(m_player, &QMDKPlayer::sigMuteChanged, this, &MediaControls::onMuteChanged);
}

// The event filter on the pages lets a visible on-screen volume be centred again when they are
// resized.
void MediaControls::initVolumeOsd(QWidget* pages)
{
    m_pages = pages;
    m_volumeOsd = new MediaVolumeOsd(pages);
    pages->installEventFilter(this);
}

// Runs from the timer and can also be called directly to save at once. The dirty flag makes
// repeated calls cheap: after a direct save, the timer still fires but finds nothing to write.
void MediaControls::saveStandaloneVolume()
{
    if (!SettingsHelper::instance()->isReadOnly() || !m_volumeDirty || !m_player)
        return;
    m_volumeDirty = false;
    m_viewer->setViewerSetting(QStringLiteral("Media/volume"), double(m_player->volume()));
}

void MediaControls::showVolumeOsd()
{
    if (SettingsHelper::instance()->isReadOnly() && m_volumeOsd && m_player)
        m_volumeOsd->showVolume(m_player->volume(), m_player->isMuted());
}

QString MediaControls::muteStateText() const
{
    return m_player && m_player->isMuted() ? MediaViewer::tr("Mute: On") : MediaViewer::tr("Mute: Off");
}

void MediaControls::hideVolumePopup()
{
    if (m_volumePopup)
        m_volumePopup->hide();
}

// Reacts to the player's report, so the action and the button follow a mute change whatever caused
// it. The button may not exist yet, or may be switched off in the settings.
void MediaControls::onMuteChanged(bool muted)
{
    // The standalone viewer stores the state through its viewer setting; otherwise only the main
    // window writes it, so other windows do not overwrite the shared value.
    if (SettingsHelper::instance()->isReadOnly())
        m_viewer->setViewerSetting(QStringLiteral("Media/mute"), muted);
    else if (isMainWnd())
        SettingsHelper::instance()->setIni(QStringLiteral("Media/mute"), muted);
    if (QAction* a = m_actions.action(MediaViewer::Mute); a && a->isChecked() != muted)
        a->setChecked(muted);
    if (!m_volumeButton)
        return;
    // The standalone button shows the state by its glyph, while the plain mute button keeps its
    // glyph and tells the state in its tooltip.
    if (SettingsHelper::instance()->isReadOnly())
        m_volumeButton->setText(QString(muted ? kGlyphMuted : kGlyphSpeaker));
    else
        m_volumeButton->setToolTip(muteStateText());
}

// Closes the volume pop-up when the button it opens from is hidden, and keeps the on-screen volume
// centred. It returns false for each event, so the watched widgets still handle them.
bool MediaControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_volumeButton && event->type() == QEvent::Hide) {
        if (m_volumePopup)
            m_volumePopup->hide();
    } else if (watched == m_pages && event->type() == QEvent::Resize) {
        if (m_volumeOsd && m_volumeOsd->isVisible())
            m_volumeOsd->centerInParent();
    }
    return false;
}

// ---- control bar
// ------------------------------------------------------------------------------------------------------

void MediaControls::build(QHBoxLayout* controlLayout)
{
    // Widgets are added in their order on the bar, with the spacer first. It takes no room until
    // stretchSpacer() makes it expand.
    m_controlLayout = controlLayout;
    m_controlSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    controlLayout->addSpacerItem(m_controlSpacer);
    m_playButton =
        m_actions.createButton(MediaViewer::PlayPause, QString(kGlyphPause), MediaViewer::tr("Play / Pause"));
    m_playButton->setFont(app_theme::iconFont(14));
    controlLayout->addWidget(m_playButton);
    initSlider();
    controlLayout->addWidget(m_slider);
    initSpeed();
    controlLayout->addWidget(m_speedButton);
    initTimeLabel();
    controlLayout->addWidget(m_timeDisplay.label);
    initRefreshTimer();
    // Hidden until enterNoTimelineMode() finds media without a timeline but with a duration.
    m_noTimelineLabel = new QLabel(MediaViewer::tr("No timeline"), m_viewer);
    m_noTimelineLabel->hide();
    controlLayout->addWidget(m_noTimelineLabel);
    if (SettingsHelper::instance()->isReadOnly())
        initVolumeControls(controlLayout);
    else
        initMuteButton(controlLayout);
}

void MediaControls::initSlider()
{
    m_slider = new MediaSlider(m_viewer);
    m_slider->setTracking(true);
    m_slider->setMinimum(0);
    connect(m_player, &QMDKPlayer::sigSeekDone, this, &MediaControls::onSeekDone);
    connect(m_slider, &MediaSlider::sigMousePressed, this, &MediaControls::onSliderPressed);
    connect(m_slider, &MediaSlider::sigMouseReleased, this, &MediaControls::onSliderReleased);
    connect(m_slider, &MediaSlider::sigMouseDragging, this, &MediaControls::onSliderDragging);
    connect(m_slider, &MediaSlider::sigHoveredPosition, this, &MediaControls::onSliderHovered);
    connect(m_slider, &MediaSlider::sigHoveredLeave, this, &MediaControls::onSliderHoverLeft);
}

void MediaControls::initSpeed()
{
    m_speedButton = new QToolButton(m_viewer);
    m_speedButton->setAutoRaise(true);
    m_speedButton->setFocusPolicy(Qt::NoFocus);
    qCDebug(lcMedia) << "[media]"
                     << "initSpeed" << m_player->speed();
    m_speedButton->setToolTip(MediaViewer::tr("Reset Speed"));
    connect(m_speedButton, &QToolButton::clicked, this, [this] {
        // The context menu disables this action at normal speed, and a disabled QAction ignores
        // trigger(), so it is enabled first.
        if (QAction* a = m_actions.action(MediaViewer::SpeedReset)) {
            a->setEnabled(true);
            a->trigger();
        }
    });
    connect(m_viewer, &MediaViewer::sigUpdateSpeedLabel, this, &MediaControls::updateSpeedLabel);
    // Six significant digits without trailing zeros: 1.25 shows as "1.25x" and 2.0 as "2x". At
    // normal speed the button is hidden.
    m_speedButton->setText(QString::number(m_player->speed(), 'g', 6) + QLatin1Char('x'));
    m_speedButton->setVisible(m_player->speed() != 1.0);
}

void MediaControls::updateSpeedLabel()
{
    const double speed = m_player->speed();
    m_speedButton->setText(QString::number(speed, 'g', 6) + QLatin1Char('x'));
    m_speedButton->setVisible(m_player->hasTimeline() && speed != 1.0);
    // The menu greys Reset Speed out at normal speed; a changed speed makes it usable again.
    if (QAction* a = m_actions.action(MediaViewer::SpeedReset))
        a->setEnabled(m_player->hasTimeline());
}

void MediaControls::initTimeLabel()
{
    m_timeDisplay.label = new QToolButton(m_viewer);
    m_timeDisplay.label->setAutoRaise(true);
    m_timeDisplay.label->setFocusPolicy(Qt::NoFocus);
    m_timeDisplay.showElapsedAndTotal =
        SettingsHelper::instance()->getIni(QStringLiteral("Media/media_time_style"), true).toBool();
    // When this setting hides the label, updateTimeLabel() returns early and formats no text.
    m_timeDisplay.label->setVisible(
        SettingsHelper::instance()->getIni(QStringLiteral("Media/show_time_indication"), true).toBool());
    connect(m_timeDisplay.label, &QToolButton::clicked, this, &MediaControls::onTimeLabelClicked);
}

void MediaControls::initRefreshTimer()
{
    m_refreshTimer = new QTimer(this);
    // About 59 ticks a second, for smooth slider movement. The timer is only set up here;
    // showPlaying() starts it, and showPaused() and showStopped() stop it.
    m_refreshTimer->setInterval(17);
    connect(m_refreshTimer, &QTimer::timeout, this, &MediaControls::onRefreshTick);
}

void MediaControls::initVolumeControls(QHBoxLayout* controlLayout)
{
    m_volumeButton = new QToolButton;
    m_volumeButton->setAutoRaise(true);
    m_volumeButton->setFocusPolicy(Qt::NoFocus);
    m_volumeButton->setToolTip(MediaViewer::tr("Volume"));
    m_volumeButton->setText(QString(m_player->isMuted() ? kGlyphMuted : kGlyphSpeaker));
    m_volumeButton->setFont(app_theme::iconFont(14));
    controlLayout->addWidget(m_volumeButton);
    m_volumePopup = new MediaVolumeSliderPopup(QString(kGlyphSpeaker), QString(kGlyphMuted), m_viewer);
    m_volumePopup->setVolume(m_player->volume());
    m_volumePopup->setMuted(m_player->isMuted());
    // The pop-up changes the player, and the player's signals update the pop-up, so it also
    // follows changes made elsewhere, such as by a shortcut or the menu.
    connect(m_volumePopup, &MediaVolumeSliderPopup::sigVolumeChanged, this,
            [this](float v) { m_player->setVolume(v); });
    connect(m_volumePopup, &MediaVolumeSliderPopup::sigMuteToggled, this,
            [this] { m_player->setMuted(!m_player->isMuted()); });
    connect(m_player, &QMDKPlayer::sigVolumeChanged, m_volumePopup, &MediaVolumeSliderPopup::setVolume);
    connect(m_player, &QMDKPlayer::sigMuteChanged, m_volumePopup, &MediaVolumeSliderPopup::setMuted);
    connect(m_volumeButton, &QToolButton::clicked, this, [this] {
        m_volumePopup->setVolume(m_player->volume());
        m_volumePopup->setMuted(m_player->isMuted());
        m_volumePopup->popupAt(m_volumeButton);
    });
    m_volumeButton->installEventFilter(this);
}

void MediaControls::initMuteButton(QHBoxLayout* controlLayout)
{
    // Leaving here keeps m_volumeButton null, which is why the other methods test it before use.
    if (!SettingsHelper::instance()->getIni(QStringLiteral("Media/show_mute_button"), true).toBool())
        return;
    m_volumeButton = m_actions.createButton(MediaViewer::Mute, QString(kGlyphMuted), muteStateText());
    m_volumeButton->setFont(app_theme::iconFont(14));
    controlLayout->addWidget(m_volumeButton);
    if (QAction* mute = m_actions.action(MediaViewer::Mute))
        connect(mute, &QAction::changed, this, [this] {
            if (m_volumeButton)
                m_volumeButton->setToolTip(muteStateText());
        });
}

void MediaControls::hideAll()
{
    // The casts give the list one element type. Widgets that were not made are skipped, such as a
    // mute button turned off in the settings.
    for (QWidget* w :
         {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_playButton), static_cast<QWidget*>(m_speedButton),
          static_cast<QWidget*>(m_timeDisplay.label), static_cast<QWidget*>(m_volumeButton)}) {
        if (w)
            w->hide();
    }
}

void MediaControls::stretchSpacer()
{
    if (!m_controlSpacer)
        return;
    // A changed spacer size has no effect until its layout is invalidated.
    m_controlSpacer->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    if (m_controlLayout)
        m_controlLayout->invalidate();
}

void MediaControls::updateDPR(double dpr)
{
    // Sizes are scaled and cut to whole pixels: a ratio of 1.5 gives 45 pixel buttons, an icon
    // font of 33 and 21 pixel text, while 1.25 gives 37, 27 and 17.
    const int button = int(30 * dpr);
    // The glyph buttons, and the controls that show a text; each only once made.
    for (QToolButton* glyphButton : {m_playButton, m_volumeButton}) {
        if (!glyphButton)
            continue;
        glyphButton->setFont(app_theme::iconFont(int(22 * dpr)));
        glyphButton->setFixedSize(button, button);
    }
    QFont text = QApplication::font();
    text.setPixelSize(int(14 * dpr));
    for (QWidget* texted : std::initializer_list<QWidget*>{m_speedButton, m_timeDisplay.label, m_noTimelineLabel})
        if (texted)
            texted->setFont(text);
    if (m_timeDisplay.label)
        m_timeDisplay.label->setFixedHeight(button);
    if (m_slider)
        m_slider->setFixedHeight(button);
    if (m_volumePopup)
        m_volumePopup->updateDPR(dpr);
}

void MediaControls::updateTheme()
{
    if (m_slider)
        m_slider->setChapterColor(color::getColor(color::SliderMark));
    if (m_noTimelineLabel) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::WindowText, app_theme::getColor(4));
        m_noTimelineLabel->setPalette(p);
    }
}

// ---- control states
// ---------------------------------------------------------------------------------------------------

void MediaControls::logState(const char* name) const
{
    qCDebug(lcMedia) << "[media]" << name << m_player->position() << "/" << m_player->duration() << "isSeeking"
                     << m_player->isSeeking() << "isSliding" << m_sliderSeek.isSliding;
}

// Without a timeline there is nothing to seek, so the bar is reduced instead and the refresh timer
// is not started here.
void MediaControls::showPlaying()
{
    if (!m_player->hasTimeline()) {
        enterNoTimelineMode(m_player->duration());
        return;
    }
    // The slider holds int milliseconds, so a longer duration is capped at INT_MAX, about 24.8
    // days, instead of overflowing.
    m_slider->setRange(0, int(qMin<qint64>(m_player->duration(), INT_MAX)));
    m_slider->setEnabled(true);
    // During a drag the play button is left alone, so the pause and resume that a drag causes do
    // not make it flicker.
    if (!m_sliderSeek.isSliding) {
        if (QAction* a = m_actions.action(MediaViewer::PlayPause)) {
            a->setEnabled(true);
            a->setText(MediaViewer::tr("Pause"));
        }
        m_playButton->setText(QString(kGlyphPause));
    }
    m_refreshTimer->start();
}

void MediaControls::showPaused()
{
    if (!m_player->hasTimeline())
        return;
    m_refreshTimer->stop();
    // With a seek pending, the slider already shows the target; copying the player's position now
    // would make it jump back.
    if (!m_sliderSeek.isSliding && m_sliderSeek.pendingSeekMs < 0)
        updateSliderPos();
    // The label reads the slider, so it is updated after the slider has moved.
    updateTimeLabel();
    if (m_sliderSeek.isSliding)
        return;
    if (QAction* a = m_actions.action(MediaViewer::PlayPause))
        a->setText(MediaViewer::tr("Play"));
    m_playButton->setText(QString(kGlyphPlay));
}

void MediaControls::showStopped()
{
    m_refreshTimer->stop();
    // A target kept from before the stop must not be applied to whatever plays next.
    m_sliderSeek.pendingSeekMs = -1;
    m_slider->setValue(0);
    m_slider->setEnabled(false);
    updateTimeLabel();
    if (QAction* a = m_actions.action(MediaViewer::PlayPause))
        a->setText(MediaViewer::tr("Play"));
    m_playButton->setText(QString(kGlyphPlay));
}

// Hides the seek, play, speed and volume controls and disables the actions that need a timeline. A
// duration of 0 hides the text label, pauses the player and leaves the rotation actions as they
// are; 1 ms or more shows the label and disables rotation too.
void MediaControls::enterNoTimelineMode(qint64 durationMs)
{
    using A = MediaViewer::Action;
    m_slider->setEnabled(false);
    m_slider->hide();
    m_timeDisplay.label->hide();
    m_playButton->hide();
    m_speedButton->hide();
    if (m_volumeButton)
        m_volumeButton->hide();
    m_noTimelineLabel->setVisible(durationMs >= 1);
    for (quint8 id : {A::PlayPause, A::GoStart, A::Loop, A::Forward, A::Forward5, A::Forward15, A::Backward,
                      A::Backward5, A::Backward15, A::FramePrev, A::FrameNext, A::FramePrev5, A::FrameNext5, A::SpeedUp,
                      A::SpeedDown, A::SpeedReset})
        if (QAction* a = m_actions.action(id))
            a->setEnabled(false);
    // Relies on the ten digit actions having consecutive ids from Digit0.
    for (int d = 0; d <= 9; ++d)
        if (QAction* a = m_actions.action(quint8(A::Digit0 + d)))
            a->setEnabled(false);
    m_player->setLoop(false);
    if (QAction* loop = m_actions.action(A::Loop))
        loop->setChecked(false);
    if (durationMs == 0) {
        m_player->pause();
        return;
    }
    for (quint8 id : {A::RotateRight, A::RotateLeft, A::RotateReset})
        if (QAction* a = m_actions.action(id))
            a->setEnabled(false);
}

// ---- seeking and time
// --------------------------------------------------------------------------------------------------

QString MediaControls::formatTimeLabel() const
{
    const int v = m_slider->value();
    if (m_timeDisplay.showElapsedAndTotal)
        return formatMediaTime(v) + QStringLiteral(" / ") + formatMediaTime(m_slider->maximum());
    return formatMediaTime(m_slider->maximum() - v);
}

void MediaControls::updateTimeLabel(bool force)
{
    // Returns before lastValue is stored, so a label shown again later is not mistaken for up to
    // date.
    if (!m_timeDisplay.label || m_timeDisplay.label->isHidden())
        return;
    const int v = m_slider->value();
    // Skips formatting on ticks where the slider has not moved. lastValue starts at -1, below the
    // slider's minimum of 0, so the first call always sets the text.
    if (v == m_timeDisplay.lastValue && !force)
        return;
    m_timeDisplay.lastValue = v;
    m_timeDisplay.label->setText(formatTimeLabel());
}

void MediaControls::updateSliderPos()
{
    m_slider->setValue(int(qMin<qint64>(m_player->position(), INT_MAX)));
}

// Called on release, after a finished seek and on refresh ticks. It does nothing while the player
// is still seeking, and the target then stays pending for a later call.
void MediaControls::applyPendingSeek()
{
    if (m_sliderSeek.pendingSeekMs < 0 || m_player->isSeeking())
        return;
    const qint64 target = m_sliderSeek.pendingSeekMs;
    // Cleared before seeking, so a completion reported from within seek() finds nothing pending
    // and does not start the same seek again.
    m_sliderSeek.pendingSeekMs = -1;
    if (!m_player->seek(target))
        return;
    qCDebug(lcMedia) << "[media]"
                     << "[slider] apply pending seek" << target;
    m_slider->setValue(int(target));
    updateTimeLabel();
}

void MediaControls::onSliderPressed(int value)
{
    qCDebug(lcMedia) << "[media]"
                     << "[slider]"
                     << "sigMousePressed" << value << m_slider->value();
    // Set before pausing, so that showPaused() sees the drag and keeps the play button and slider
    // as they are.
    m_sliderSeek.isSliding = true;
    m_sliderSeek.wasPlaying = m_player->isPlaying();
    if (m_sliderSeek.wasPlaying)
        m_player->pause();
    const bool ok = m_player->seek(value);
    // -1 means nothing is pending; a refused seek leaves its target here for applyPendingSeek().
    m_sliderSeek.pendingSeekMs = ok ? -1 : value;
    m_slider->setValue(value);
    updateTimeLabel();
    qCDebug(lcMedia) << "[media]"
                     << "[slider]"
                     << "seek_pos:" << value << "is_playing:" << m_sliderSeek.wasPlaying << "ret:" << ok
                     << m_player->position();
}

void MediaControls::onSliderDragging(int value)
{
    if (m_player->isSeeking())
        return;
    // The player is already there, so no seek is needed, and an older pending target would only
    // move it away again.
    if (value == m_player->position()) {
        qCDebug(lcMedia) << "[media]"
                         << "[slider]"
                         << "seeking ignore, same pos";
        m_sliderSeek.pendingSeekMs = -1;
        return;
    }
    const bool ok = m_player->seek(value);
    m_sliderSeek.pendingSeekMs = ok ? -1 : value;
    m_slider->setValue(value);
    updateTimeLabel();
}

void MediaControls::onSliderReleased()
{
    qCDebug(lcMedia) << "[media]"
                     << "[slider]"
                     << "sigMouseReleased";
    // The pending target is tried before playback resumes, so that it can continue from where the
    // user let go. A drag that began while paused stays paused.
    applyPendingSeek();
    if (m_sliderSeek.wasPlaying)
        m_player->play();
    // Cleared after play(), so a showPlaying() called from within it still counts as part of the
    // drag.
    m_sliderSeek.isSliding = false;
    m_sliderSeek.wasPlaying = false;
}

// A negative result is a failed seek and leaves the slider alone; otherwise the result is the
// position reached.
void MediaControls::onSeekDone(qlonglong ret)
{
    if (ret < 0) {
        qCDebug(lcMedia) << "[media]"
                         << "[slider]"
                         << "sigSeekDone failed" << ret << m_player->position();
        return;
    }
    if (m_sliderSeek.pendingSeekMs < 0) {
        // While dragging, the slider belongs to the mouse, and a late result must not pull it
        // back.
        if (m_sliderSeek.isSliding)
            return;
        m_slider->setValue(int(qMin<qlonglong>(ret, INT_MAX)));
        updateTimeLabel();
        return;
    }
    // Deferred to the event loop, so the next seek starts after the player's signal has returned
    // and not from inside it.
    QTimer::singleShot(0, this, &MediaControls::applyPendingSeek);
}

void MediaControls::onRefreshTick()
{
    if (m_sliderSeek.isSliding)
        return;
    // The slider follows the player only when no target is waiting; otherwise the tick retries the
    // seek and the slider stays at the target.
    if (m_sliderSeek.pendingSeekMs < 0) {
        updateSliderPos();
        updateTimeLabel();
    } else {
        applyPendingSeek();
    }
}

void MediaControls::onTimeLabelClicked()
{
    // The negated value is stored before the member flips, so this order matters. Other windows
    // change only their own display.
    if (isMainWnd())
        SettingsHelper::instance()->setIni(QStringLiteral("Media/media_time_style"),
                                           !m_timeDisplay.showElapsedAndTotal);
    m_timeDisplay.showElapsedAndTotal = !m_timeDisplay.showElapsedAndTotal;
    // The slider value has not changed, only the style, so the update has to be forced.
    updateTimeLabel(true);
}

void MediaControls::onSliderHovered(int value, const QString& chapterTitle)
{
    // With a zero duration a hovered position has no time to show.
    if (m_player->duration() == 0)
        return;
    MaterialToolTip::showTextAt(QCursor::pos(), hoverText(value, chapterTitle), m_slider, -1);
}

void MediaControls::onSliderHoverLeft()
{
    MaterialToolTip::hideText();
}
