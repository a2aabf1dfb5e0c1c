// The media viewer's load, its player set-up, its actions, its control bar and the handlers behind them.
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "settings/viewersettings.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtooltip.h"
#include "utilities/utilitiesprj.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediaslider.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/mediavolumeosd.h"
#include "viewers/media/mediavolumesliderpopup.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/qmdkrasterrenderer.h"
#include "viewers/media/qmdkwidgetrenderer.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace glim_media;

namespace {

// Connects the signal that both kinds of video surface declare alike.
template <typename GLSignal, typename RasterSignal, typename Slot>
void connectVideoSurface(QWidget* surface, GLSignal glSignal, RasterSignal rasterSignal, MediaViewer* viewer, Slot slot)
{
    if (auto* gl = qobject_cast<QMDKWidgetRenderer*>(surface))
        QObject::connect(gl, glSignal, viewer, slot);
    else if (auto* raster = qobject_cast<QMDKRasterRenderer*>(surface))
        QObject::connect(raster, rasterSignal, viewer, slot);
}

const QChar kGlyphPause(0xE911);
const QChar kGlyphPlay(0xE912);
const QChar kGlyphMuted(0xE914);
const QChar kGlyphSpeaker(0xF002);

constexpr qsizetype kMaxOptionText = 4096;

// Outside input (the adapter text, a host's option map) may set only the plug-in options, with bounded values.
bool applyOutsideKitOption(const QString& name, const QString& value)
{
    static const QStringList allowed = {QStringLiteral("plugins.dir"), QStringLiteral("R3DSDK_DIR"),
                                        QStringLiteral("BRAWSDK_DIR"), QStringLiteral("plugins")};
    if (!allowed.contains(name) || value.size() > kMaxOptionText) {
        qCWarning(lcMedia) << "[media]"
                           << "mdk plugins: option refused" << name.left(64);
        return false;
    }
    qCDebug(lcMedia) << "[media]"
                     << "mdk plugins" << name << value;
    return MediaKit::instance().setGlobalOption(name.toUtf8().toStdString(), value.toUtf8().toStdString());
}

void setupMdkPlugins(const ViewerContext* context)
{
    if (context && context->properties().contains(QStringLiteral("viewer_context"))) {
        const QVariantMap options = context->property(QStringLiteral("viewer_context")).toMap();
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            applyOutsideKitOption(it.key(), it.value().toString());
        return;
    }
    QByteArray adapter = qApp ? qApp->property("glim_mdk_adapter").toByteArray() : QByteArray();
    if (adapter.isEmpty())
        adapter = qgetenv("glim_mdk_adapter").trimmed();
    if (adapter.isEmpty()) {
        for (const char* name : {"plugins.dir", "R3DSDK_DIR", "BRAWSDK_DIR", "plugins"})
            MediaKit::instance().setGlobalOption(name, std::string());
        return;
    }
    // One-shot: the next viewer does not see it again. A variable that is not there needs no clearing; adding one
    // now, with other threads about, could move the environment's table under one of them.
    if (qEnvironmentVariableIsSet("glim_mdk_adapter"))
        qputenv("glim_mdk_adapter", QByteArray());
    if (qApp)
        qApp->setProperty("glim_mdk_adapter", QVariant());
    const QString text = QString::fromUtf8(adapter.left(kMaxOptionText * 4));
    for (const auto& pair : parseKitOptions(text))
        applyOutsideKitOption(pair.first, pair.second);
}

bool isMDKPluginType(const QString& suffix)
{
    const bool plugin = !videoSuffixes().contains(suffix, Qt::CaseInsensitive) &&
                        !audioSuffixes().contains(suffix, Qt::CaseInsensitive);
    if (plugin)
        qCDebug(lcMedia) << "[media]"
                         << "isMDKPluginType: true" << suffix;
    return plugin;
}

void ensureSpeedCleanup(const ViewerContext* context, QWidget* viewer)
{
    if (!viewer || !viewer->window())
        return;
    QWidget* top = viewer->window();
    if (top->property("_glim_media_speed_cleanup_connected").toBool())
        return;
    top->setProperty("_glim_media_speed_cleanup_connected", true);
    const int index = viewerContextWndIndex(context);
    QObject::connect(top, &QObject::destroyed, qApp, [index] { rememberSpeed(index, 1.0); });
}

QString keySetting(const char* key)
{
    return SettingsHelper::instance()->getIni(QAnyStringView(key)).toString();
}

} // namespace

// ---- load
// -------------------------------------------------------------------------------------------------------------

QString MediaViewer::loadProblem() const
{
    const QString path = context() ? context()->path() : QString();
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return tr("The file does not exist.");
    if (!fi.isFile())
        return tr("This is not a media file.");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return tr("The file cannot be read: %1").arg(f.errorString());
    if (fi.size() == 0)
        return tr("The file is empty.");
    return {};
}

void MediaViewer::showMessage(const QString& title, const QString& text)
{
    if (!m_messageLabel)
        return;
    m_messageLabel->setText(QStringLiteral("<h3>%1</h3><p>%2</p>").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
    m_pages->setCurrentWidget(m_messageLabel);
    for (QWidget* w :
         {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_playButton), static_cast<QWidget*>(m_speedButton),
          static_cast<QWidget*>(m_timeDisplay.label), static_cast<QWidget*>(m_volumeButton)}) {
        if (w)
            w->hide();
    }
}

void MediaViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    const QString problem = loadProblem();
    m_failed = !problem.isEmpty();
    init(content);
    initControls(controlBar);
    showPage(1);
    const QString suffix = context() ? context()->suffix() : QString();
    m_mediaKind = isAudioSuffix(suffix) ? MediaKind::Audio : MediaKind::Video;
    if (m_failed) {
        qCWarning(lcMedia) << "[media]"
                           << "not loaded:" << problem;
        showMessage(tr("Cannot play this file"), problem);
        QTimer::singleShot(0, this, [this, problem] { reportFailure(problem); });
    } else {
        startSubtitleDiscovery();
        const bool resume =
            SettingsHelper::instance()
                ->getIni(m_mediaKind == MediaKind::Audio ? QStringLiteral("Media/audio_remember_playback_pos")
                                                         : QStringLiteral("Media/video_remember_playback_pos"))
                .toBool();
        if (resume)
            m_player->playFrom(recentPosition());
        else
            m_player->play();
    }
    if (context()) {
        updateDPR(context()->devicePixelRatio());
        updateTheme(context()->theme());
    }
}

void MediaViewer::init(QBoxLayout* content)
{
    const int env = qputenv("XA2_SHARED", "0") ? 0 : -1;
    qCDebug(lcMedia) << "[media]"
                     << "init enter" << env;
    setupMdkPlugins(context());
    setAttribute(Qt::WA_AcceptTouchEvents);
    if (QMDKWidgetRenderer::isPreferred()) {
        m_videoSurface = new QMDKWidgetRenderer(this);
        qCDebug(lcMedia) << "[media]"
                         << "using opengl render";
    } else {
        m_videoSurface = new QMDKRasterRenderer(this);
        qCDebug(lcMedia) << "[media]"
                         << "using software render";
    }
    const double step =
        speedStepFromSetting(SettingsHelper::instance()->getIni(QStringLiteral("Media/playback_speed_step")));
    const QString logFile = SettingsHelper::instance()->getIni(QStringLiteral("Media/log")).toBool()
                                ? getTempDirPath() + QStringLiteral("glim_mdk.log")
                                : QString();
    m_player = new QMDKPlayer(logFile, step, this);
    qCDebug(lcMedia) << "[media]"
                     << "Media/playback_speed_step" << step;
    m_player->setSpeed(rememberedSpeed(viewerContextWndIndex(context())));
    const bool standalone = SettingsHelper::instance()->isReadOnly();
    const float volume = standalone ? getViewerIniValue(QStringLiteral("Media/volume"), 0.8f).toFloat() : 1.0f;
    const bool muted = standalone ? viewerSetting(QStringLiteral("Media/mute")).toBool()
                                  : SettingsHelper::instance()->getIni(QStringLiteral("Media/mute")).toBool();
    m_player->setVolume(volume);
    m_player->setMuted(muted);
    m_player->setLoop(SettingsHelper::instance()->getIni(QStringLiteral("Media/repeat"), true).toBool());
    if (auto* gl = qobject_cast<QMDKWidgetRenderer*>(m_videoSurface))
        gl->setPlayer(m_player);
    else if (auto* raster = qobject_cast<QMDKRasterRenderer*>(m_videoSurface))
        raster->setPlayer(m_player);
    ensureSpeedCleanup(context(), this);
    initActions();

    m_messageLabel = new QLabel;
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAutoFillBackground(true);
    m_messageLabel->setTextFormat(Qt::RichText);
    m_messageLabel->setMargin(24);
    m_pages->addWidget(m_audioPage);
    m_pages->addWidget(m_videoSurface);
    m_pages->addWidget(m_messageLabel);
    content->addWidget(m_pages);

    if (standalone) {
        m_volumeOsd = new MediaVolumeOsd(m_pages);
        connectVideoSurface(m_videoSurface, &QMDKWidgetRenderer::sigWheelScrolled,
                            &QMDKRasterRenderer::sigWheelScrolled, this, &MediaViewer::showVolumeOsd);
        connect(m_audioPage, &AudioCanvas::sigWheelScrolled, this, &MediaViewer::showVolumeOsd);
        m_pages->installEventFilter(this);
    }
    initPlayback();
    m_cursorTimer->setInterval(500);
    connect(m_cursorTimer, &QTimer::timeout, this, &MediaViewer::onCursorTimer);
    installEventFilter(this);
}

void MediaViewer::initPlayback()
{
    const bool disableGpu =
        SettingsHelper::instance()->getIni(QStringLiteral("Media/disable_gpu_decoding"), true).toBool();
    std::string plugins;
    const bool hasPlugins = MediaKit::instance().globalOption("plugins", &plugins);
    const QStringList decoders =
        decoderList(disableGpu, SettingsHelper::instance()->getIni(QStringLiteral("Media/decoders")).toStringList(),
                    hasPlugins ? QString::fromStdString(plugins) : QString());
    if (disableGpu)
        qCDebug(lcMedia) << "[media]"
                         << "Media/disable_gpu_decoding"
                         << "is set, using" << decoders;
    m_player->setDecoders(decoders);
    if (!m_failed) {
        const QString suffix = context() ? context()->suffix() : QString();
        const bool mapped = !SettingsHelper::instance()->getIni(QStringLiteral("Media/no_rename"), true).toBool() &&
                            !isMDKPluginType(suffix);
        m_player->setMedia(context() ? context()->path() : QString(), mapped);
    }
    connect(m_player, &QMDKPlayer::sigPlaying, this, &MediaViewer::onPlayerPlaying);
    connect(m_player, &QMDKPlayer::sigMediaInfoReady, this, &MediaViewer::onMediaInfoReady);
    connect(m_player, &QMDKPlayer::sigPaused, this, &MediaViewer::onMediaPaused);
    connect(m_player, &QMDKPlayer::sigStopped, this, &MediaViewer::onMediaStopped);
    connect(m_player, &QMDKPlayer::sigErr, this, &MediaViewer::onPlayerErr);
    connect(m_player, &QMDKPlayer::sigPaused, this, &MediaViewer::onMediaPaused4Ctrls);
    connect(m_player, &QMDKPlayer::sigStopped, this, &MediaViewer::onMediaStopped4Ctrls);
    const bool hostKeepsDoubleClick =
        !SettingsHelper::instance()->isReadOnly() &&
        (isMainWnd() || (context() && context()->property(QStringLiteral("is_receiver_wnd")).toBool())) &&
        SettingsHelper::instance()->getIni(QStringLiteral("open_with_default")).toBool();
    if (!hostKeepsDoubleClick) {
        connectVideoSurface(m_videoSurface, &QMDKWidgetRenderer::sigDoubleClicked,
                            &QMDKRasterRenderer::sigDoubleClicked, this, &MediaViewer::togglePlayPause);
        connect(m_audioPage, &AudioCanvas::sigDoubleClicked, this, &MediaViewer::togglePlayPause);
    }
    connect(m_player, &QMDKPlayer::sigCaptured, this, &MediaViewer::onCaptured);
    connect(m_player, &QMDKPlayer::sigExternalSubtitleAdded, this,
            [this](const QString&, int track) { m_player->setSubtitleTrack(track); });
    connect(m_player, &QMDKPlayer::sigExternalSubtitleRefused, this,
            [this](const QString&, const QString& reason) { toast(tr("Cannot load the subtitle. %1").arg(reason)); });
}

void MediaViewer::startSubtitleDiscovery()
{
    const QString path = context() ? context()->path() : QString();
    auto result = std::make_shared<QStringList>();
    QThread* thread = QThread::create([path, result] { *result = scanSubtitleFiles(path); });
    connect(this, &QObject::destroyed, thread, &QThread::requestInterruption, Qt::DirectConnection);
    connect(thread, &QThread::finished, this, [this, result] {
        m_externalSubtitles = *result;
        emit sigSubtitlesScanned();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

// ---- actions
// ----------------------------------------------------------------------------------------------------------

void MediaViewer::initActions()
{
    auto add = [this](quint8 id, const char* key, const QString& text, bool checkable = false) {
        return m_actions.addAction(id, key ? keySetting(key) : QString(), text, checkable);
    };
    QAction* play = add(PlayPause, "Keyboard/media_play_pause", tr("Play / Pause"));
    QAction* start = add(GoStart, "Keyboard/media_go_start", tr("Go to start"));
    QAction* mute = add(Mute, "Keyboard/media_mute", tr("Mute"), true);
    mute->setChecked(m_player->isMuted());
    QAction* loop = add(Loop, "Keyboard/media_loop", tr("Loop"), true);
    loop->setChecked(m_player->isLoop());
    QAction* fwd = add(Forward, "Keyboard/media_forward", tr("Forward"));
    QAction* fwd5 = add(Forward5, "Keyboard/media_forward_5", tr("Forward 5s"));
    QAction* fwd15 = add(Forward15, "Keyboard/media_forward_15", tr("Forward 15s"));
    QAction* back = add(Backward, "Keyboard/media_backward", tr("Backward"));
    QAction* back5 = add(Backward5, "Keyboard/media_backward_5", tr("Backward 5s"));
    QAction* back15 = add(Backward15, "Keyboard/media_backward_15", tr("Backward 15s"));
    QAction* framePrev = add(FramePrev, "Keyboard/media_frame_prev", tr("Previous Frame"));
    QAction* frameNext = add(FrameNext, "Keyboard/media_frame_next", tr("Next Frame"));
    QAction* framePrev5 = add(FramePrev5, "Keyboard/media_frame_prev_5", tr("Previous 5 Frames"));
    QAction* frameNext5 = add(FrameNext5, "Keyboard/media_frame_next_5", tr("Next 5 Frames"));
    QAction* faster = add(SpeedUp, "Keyboard/media_speed_increase", tr("Faster"));
    QAction* slower = add(SpeedDown, "Keyboard/media_speed_decrease", tr("Slower"));
    QAction* speedReset = add(SpeedReset, "Keyboard/media_speed_reset", tr("Reset Speed"));
    QAction* rotR = add(RotateRight, "Keyboard/media_rotate_r", tr("Rotate Right"));
    QAction* rotL = add(RotateLeft, "Keyboard/media_rotate_l", tr("Rotate Left"));
    QAction* rotReset = add(RotateReset, "Keyboard/media_rotate_reset", tr("Reset Rotation"));

    connect(play, &QAction::triggered, this, [this] {
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
    });
    connect(start, &QAction::triggered, this, [this] { m_player->seek(0); });
    if (SettingsHelper::instance()->isReadOnly()) {
        m_volumeSaveTimer = new QTimer(this);
        m_volumeSaveTimer->setSingleShot(true);
        m_volumeSaveTimer->setInterval(400);
        connect(m_volumeSaveTimer, &QTimer::timeout, this, &MediaViewer::saveStandaloneVolume);
        connect(m_player, &QMDKPlayer::sigVolumeChanged, this, [this] {
            m_volumeDirty = true;
            m_volumeSaveTimer->start();
        });
    }
    connect(m_player, &QMDKPlayer::sigMuteChanged, this, &MediaViewer::onMuteChanged);
    connect(mute, &QAction::triggered, this, [this](bool checked) {
        m_player->setMuted(checked);
        toast(m_player->isMuted() ? tr("Mute: On") : tr("Mute: Off"));
    });
    connect(loop, &QAction::triggered, this, [this](bool checked) {
        m_player->setLoop(checked);
        if (isMainWnd())
            storeSetting(QStringLiteral("Media/repeat"), checked);
        toast(checked ? tr("Loop: On") : tr("Loop: Off"));
    });
    connect(fwd, &QAction::triggered, m_player, &QMDKPlayer::seekForwardShort);
    connect(fwd5, &QAction::triggered, m_player, &QMDKPlayer::seekForwardMedium);
    connect(fwd15, &QAction::triggered, m_player, &QMDKPlayer::seekForwardLong);
    connect(back, &QAction::triggered, m_player, &QMDKPlayer::seekBackwardShort);
    connect(back5, &QAction::triggered, m_player, &QMDKPlayer::seekBackwardMedium);
    connect(back15, &QAction::triggered, m_player, &QMDKPlayer::seekBackwardLong);
    connect(framePrev, &QAction::triggered, this, [this] { m_player->stepFrames(-1); });
    connect(frameNext, &QAction::triggered, this, [this] { m_player->stepFrames(1); });
    connect(framePrev5, &QAction::triggered, this, [this] { m_player->stepFrames(-5); });
    connect(frameNext5, &QAction::triggered, this, [this] { m_player->stepFrames(5); });
    connect(faster, &QAction::triggered, this, [this] { changeSpeed(true); });
    connect(slower, &QAction::triggered, this, [this] { changeSpeed(false); });
    connect(speedReset, &QAction::triggered, this, &MediaViewer::resetSpeed);
    connect(rotR, &QAction::triggered, this, [this] { m_player->rotate(m_player->rotation() + 90); });
    connect(rotL, &QAction::triggered, this, [this] { m_player->rotate(m_player->rotation() - 90); });
    connect(rotReset, &QAction::triggered, this, [this] { m_player->rotate(0); });

    for (int d = 0; d <= 9; ++d) {
        QAction* digit = m_actions.addAction(quint8(Digit0 + d), QString::number(d), QString(), false);
        connect(digit, &QAction::triggered, this, [this, d] { seekToDigit(d); });
    }
    QAction* noSubs = m_actions.addAction(NoSubtitles, QString(), tr("No Subtitles"), true);
    noSubs->setChecked(true);
    connect(noSubs, &QAction::triggered, this, [this] { m_player->setSubtitleTrack(-1); });
    QAction* view = add(ViewMode, "Keyboard/media_view_mode", tr("View"));
    connect(view, &QAction::triggered, this, &MediaViewer::cycleViewMode);
}

void MediaViewer::seekToDigit(int digit)
{
    if (m_player->isStopped())
        return;
    const qint64 target = digitSeekTarget(m_player->duration(), digit);
    if (target >= 0)
        m_player->seek(target);
}

void MediaViewer::changeSpeed(bool faster)
{
    if (m_player->duration() == 0)
        return;
    const double old = m_player->speed();
    if (faster)
        m_player->speedUp();
    else
        m_player->speedDown();
    if (qFuzzyCompare(old, m_player->speed()))
        return;
    rememberSpeed(viewerContextWndIndex(context()), m_player->speed());
    emit sigUpdateSpeedLabel();
}

void MediaViewer::resetSpeed()
{
    m_player->resetSpeed();
    rememberSpeed(viewerContextWndIndex(context()), 1.0);
    emit sigUpdateSpeedLabel();
}

// ---- control bar
// ------------------------------------------------------------------------------------------------------

void MediaViewer::initControls(QHBoxLayout* controlLayout)
{
    m_controlLayout = controlLayout;
    m_controlSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    controlLayout->addSpacerItem(m_controlSpacer);
    m_playButton = m_actions.createButton(PlayPause, QString(kGlyphPause), tr("Play / Pause"));
    m_playButton->setFont(app_theme::iconFont(14));
    controlLayout->addWidget(m_playButton);
    initSlider();
    controlLayout->addWidget(m_slider);
    initSpeed();
    controlLayout->addWidget(m_speedButton);
    initTimeLabel();
    controlLayout->addWidget(m_timeDisplay.label);
    initRefreshTimer();
    m_noTimelineLabel = new QLabel(tr("No timeline"), this);
    m_noTimelineLabel->hide();
    controlLayout->addWidget(m_noTimelineLabel);
    if (SettingsHelper::instance()->isReadOnly())
        initVolumeControls(controlLayout);
    else
        initMuteButton(controlLayout);
}

void MediaViewer::initSlider()
{
    m_slider = new MediaSlider(this);
    m_slider->setTracking(true);
    m_slider->setMinimum(0);
    connect(m_player, &QMDKPlayer::sigSeekDone, this, &MediaViewer::onSeekDone);
    connect(m_slider, &MediaSlider::sigMousePressed, this, &MediaViewer::onSliderPressed);
    connect(m_slider, &MediaSlider::sigMouseReleased, this, &MediaViewer::onSliderReleased);
    connect(m_slider, &MediaSlider::sigMouseDragging, this, &MediaViewer::onSliderDragging);
    connect(m_slider, &MediaSlider::sigHoveredPosition, this, &MediaViewer::onSliderHovered);
    connect(m_slider, &MediaSlider::sigHoveredLeave, this, &MediaViewer::onSliderHoverLeft);
}

void MediaViewer::initSpeed()
{
    m_speedButton = new QToolButton(this);
    m_speedButton->setAutoRaise(true);
    m_speedButton->setFocusPolicy(Qt::NoFocus);
    qCDebug(lcMedia) << "[media]"
                     << "initSpeed" << m_player->speed();
    m_speedButton->setToolTip(tr("Reset Speed"));
    connect(m_speedButton, &QToolButton::clicked, this, [this] {
        if (QAction* a = m_actions.action(SpeedReset)) {
            a->setEnabled(true);
            a->trigger();
        }
    });
    connect(this, &MediaViewer::sigUpdateSpeedLabel, this, &MediaViewer::updateSpeedLabel);
    m_speedButton->setText(QString::number(m_player->speed(), 'g', 6) + QLatin1Char('x'));
    m_speedButton->setVisible(m_player->speed() != 1.0);
}

void MediaViewer::updateSpeedLabel()
{
    const double speed = m_player->speed();
    m_speedButton->setText(QString::number(speed, 'g', 6) + QLatin1Char('x'));
    m_speedButton->setVisible(m_player->hasTimeline() && speed != 1.0);
    // The menu greys Reset Speed out at normal speed; a changed speed makes it usable again.
    if (QAction* a = m_actions.action(SpeedReset))
        a->setEnabled(m_player->hasTimeline());
}

void MediaViewer::initTimeLabel()
{
    m_timeDisplay.label = new QToolButton(this);
    m_timeDisplay.label->setAutoRaise(true);
    m_timeDisplay.label->setFocusPolicy(Qt::NoFocus);
    m_timeDisplay.showElapsedAndTotal =
        SettingsHelper::instance()->getIni(QStringLiteral("Media/media_time_style"), true).toBool();
    m_timeDisplay.label->setVisible(
        SettingsHelper::instance()->getIni(QStringLiteral("Media/show_time_indication"), true).toBool());
    connect(m_timeDisplay.label, &QToolButton::clicked, this, &MediaViewer::onTimeLabelClicked);
}

void MediaViewer::initRefreshTimer()
{
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(17);
    connect(m_refreshTimer, &QTimer::timeout, this, &MediaViewer::onRefreshTick);
}

void MediaViewer::initVolumeControls(QHBoxLayout* controlLayout)
{
    m_volumeButton = new QToolButton;
    m_volumeButton->setAutoRaise(true);
    m_volumeButton->setFocusPolicy(Qt::NoFocus);
    m_volumeButton->setToolTip(tr("Volume"));
    m_volumeButton->setText(QString(m_player->isMuted() ? kGlyphMuted : kGlyphSpeaker));
    m_volumeButton->setFont(app_theme::iconFont(14));
    controlLayout->addWidget(m_volumeButton);
    m_volumePopup = new MediaVolumeSliderPopup(QString(kGlyphSpeaker), QString(kGlyphMuted), this);
    m_volumePopup->setVolume(m_player->volume());
    m_volumePopup->setMuted(m_player->isMuted());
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

void MediaViewer::initMuteButton(QHBoxLayout* controlLayout)
{
    if (!SettingsHelper::instance()->getIni(QStringLiteral("Media/show_mute_button"), true).toBool())
        return;
    m_volumeButton = m_actions.createButton(Mute, QString(kGlyphMuted), muteStateText());
    m_volumeButton->setFont(app_theme::iconFont(14));
    controlLayout->addWidget(m_volumeButton);
    if (QAction* mute = m_actions.action(Mute))
        connect(mute, &QAction::changed, this, [this] {
            if (m_volumeButton)
                m_volumeButton->setToolTip(muteStateText());
        });
}

// ---- control states
// ---------------------------------------------------------------------------------------------------

void MediaViewer::logControlState(const char* name) const
{
    qCDebug(lcMedia) << "[media]" << name << m_player->position() << "/" << m_player->duration() << "isSeeking"
                     << m_player->isSeeking() << "isSliding" << m_sliderSeek.isSliding;
}

void MediaViewer::onMediaPlaying4Ctrls()
{
    logControlState("onMediaPlaying4Ctrls");
    syncAudioPageActivity();
    if (m_failed)
        return;
    if (!m_player->hasTimeline()) {
        enterNoTimelineMode(m_player->duration());
        return;
    }
    m_slider->setRange(0, int(qMin<qint64>(m_player->duration(), INT_MAX)));
    m_slider->setEnabled(true);
    if (!m_sliderSeek.isSliding) {
        if (QAction* a = m_actions.action(PlayPause)) {
            a->setEnabled(true);
            a->setText(tr("Pause"));
        }
        m_playButton->setText(QString(kGlyphPause));
    }
    m_refreshTimer->start();
}

void MediaViewer::onMediaPaused4Ctrls()
{
    logControlState("onMediaPaused4Ctrls");
    syncAudioPageActivity();
    if (!m_player->hasTimeline())
        return;
    m_refreshTimer->stop();
    if (!m_sliderSeek.isSliding && m_sliderSeek.pendingSeekMs < 0)
        updateSliderPos();
    updateTimeLabel();
    if (m_sliderSeek.isSliding)
        return;
    if (QAction* a = m_actions.action(PlayPause))
        a->setText(tr("Play"));
    m_playButton->setText(QString(kGlyphPlay));
}

void MediaViewer::onMediaStopped4Ctrls()
{
    logControlState("onMediaStopped4Ctrls");
    syncAudioPageActivity();
    m_refreshTimer->stop();
    m_sliderSeek.pendingSeekMs = -1;
    m_slider->setValue(0);
    m_slider->setEnabled(false);
    updateTimeLabel();
    if (QAction* a = m_actions.action(PlayPause))
        a->setText(tr("Play"));
    m_playButton->setText(QString(kGlyphPlay));
}

void MediaViewer::enterNoTimelineMode(qint64 durationMs)
{
    m_slider->setEnabled(false);
    m_slider->hide();
    m_timeDisplay.label->hide();
    m_playButton->hide();
    m_speedButton->hide();
    if (m_volumeButton)
        m_volumeButton->hide();
    m_noTimelineLabel->setVisible(durationMs >= 1);
    for (quint8 id : {PlayPause, GoStart, Loop, Forward, Forward5, Forward15, Backward, Backward5, Backward15,
                      FramePrev, FrameNext, FramePrev5, FrameNext5, SpeedUp, SpeedDown, SpeedReset})
        if (QAction* a = m_actions.action(id))
            a->setEnabled(false);
    for (int d = 0; d <= 9; ++d)
        if (QAction* a = m_actions.action(quint8(Digit0 + d)))
            a->setEnabled(false);
    m_player->setLoop(false);
    if (QAction* loop = m_actions.action(Loop))
        loop->setChecked(false);
    if (durationMs == 0) {
        m_player->pause();
        return;
    }
    for (quint8 id : {RotateRight, RotateLeft, RotateReset})
        if (QAction* a = m_actions.action(id))
            a->setEnabled(false);
}

void MediaViewer::togglePlayPause()
{
    if (!m_player->hasTimeline())
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void MediaViewer::onMuteChanged(bool muted)
{
    if (SettingsHelper::instance()->isReadOnly())
        setViewerSetting(QStringLiteral("Media/mute"), muted);
    else if (isMainWnd())
        storeSetting(QStringLiteral("Media/mute"), muted);
    if (QAction* a = m_actions.action(Mute); a && a->isChecked() != muted)
        a->setChecked(muted);
    if (!m_volumeButton)
        return;
    if (SettingsHelper::instance()->isReadOnly())
        m_volumeButton->setText(QString(muted ? kGlyphMuted : kGlyphSpeaker));
    else
        m_volumeButton->setToolTip(muteStateText());
}

// ---- seeking and time
// --------------------------------------------------------------------------------------------------
