// The media viewer's load, its player set-up and its following of the player's states.
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "settings/viewersettings.h"
#include "utilities/utilitiesprj.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/mediaactions.h"
#include "viewers/media/mediaaudiopage.h"
#include "viewers/media/mediahandoff.h"
#include "viewers/media/mediakitsetup.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediasubtitles.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/qmdkrasterrenderer.h"
#include "viewers/media/qmdkwidgetrenderer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

using namespace glim_media;

namespace {

// Connects the signal that both kinds of video surface declare alike.
template <typename GLSignal, typename RasterSignal, typename Slot>
void connectVideoSurface(QWidget* surface, GLSignal glSignal, RasterSignal rasterSignal, MediaViewer* viewer, Slot slot)
{
    // The two surface classes declare separate signals, so a member pointer for each is passed in
    // and the cast picks the one that fits. A surface of neither class is left unconnected.
    if (auto* gl = qobject_cast<QMDKWidgetRenderer*>(surface))
        QObject::connect(gl, glSignal, viewer, slot);
    else if (auto* raster = qobject_cast<QMDKRasterRenderer*>(surface))
        QObject::connect(raster, rasterSignal, viewer, slot);
}

} // namespace

// ---- load ----------------------------------------------------------------------------------------------------------

QString MediaViewer::loadProblem() const
{
    // The checks run from the broadest to the narrowest and the first hit supplies the message. An
    // empty result means the file can be played as far as the file system is concerned; whether
    // the player can decode it shows later through sigErr. Without a context the path is empty and
    // counts as not existing.
    const QString path = context() ? context()->path() : QString();
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return tr("The file does not exist.");
    // A folder passes the existence test above, so it has to be caught here before the attempt to
    // open it.
    if (!fi.isFile())
        return tr("This is not a media file.");
    // Opening the file is the real test of read access and supplies the system's own error text.
    // The handle closes when f goes out of scope.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return tr("The file cannot be read: %1").arg(f.errorString());
    if (fi.size() == 0)
        return tr("The file is empty.");
    return {};
}

// Replaces the visible page with the message and hides the controls. It does nothing until init()
// has created the label.
void MediaViewer::showMessage(const QString& title, const QString& text)
{
    if (!m_messageLabel)
        return;
    // The label renders rich text, so both parts are escaped; a "<" in an error text would
    // otherwise be taken as markup. The two-argument arg() fills both places in one pass, so a
    // "%2" inside the title stays as it is.
    m_messageLabel->setText(QStringLiteral("<h3>%1</h3><p>%2</p>").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
    m_pages->setCurrentWidget(m_messageLabel);
    m_controls->hideAll();
}

// The file is checked first because initPlayback(), reached through init(), reads m_failed to
// decide whether to give the player a file. Pages and controls are built even after a failure,
// since showMessage() needs them.
void MediaViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    const QString problem = loadProblem();
    m_failed = !problem.isEmpty();
    init(content);
    m_controls->build(controlBar);
    showPage(1);
    const QString suffix = context() ? context()->suffix() : QString();
    m_mediaKind = isAudioSuffix(suffix) ? MediaKind::Audio : MediaKind::Video;
    if (m_failed) {
        qCWarning(lcMedia) << "[media]"
                           << "not loaded:" << problem;
        showMessage(tr("Cannot play this file"), problem);
        // Reported from the event loop, after loadImpl() has returned, so that the load is not
        // still running when the failure goes out. With this as the context object, the call is
        // dropped if the viewer is destroyed first.
        QTimer::singleShot(0, this, [this, problem] { reportFailure(problem); });
    } else {
        // Both calls rely on init(): it has handed the player to the subtitles and the handoff,
        // and has connected the player's signals, so the first state changes after play() find
        // their slots.
        m_subtitles->startDiscovery(context() ? context()->path() : QString());
        m_handoff->play();
    }
    if (context()) {
        updateDPR(context()->devicePixelRatio());
        updateTheme(context()->theme());
    }
}

// Creates the surface and the player, hands the player to the helpers, applies the stored settings
// and fills the page stack. initPlayback() comes near the end because it connects signals of the
// surface and the audio page.
void MediaViewer::init(QBoxLayout* content)
{
    // The variable is set for the whole process and outlives this viewer. env is just for the log
    // line: 0 when it was set, -1 when that failed.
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
    // No separator is added between folder and file name, so getTempDirPath() has to end in one.
    // With logging off the player gets an empty name.
    const QString logFile = SettingsHelper::instance()->getIni(QStringLiteral("Media/log")).toBool()
                                ? getTempDirPath() + QStringLiteral("glim_mdk.log")
                                : QString();
    m_player = new QMDKPlayer(logFile, step, this);
    m_commands->setPlayer(m_player);
    m_controls->setPlayer(m_player);
    m_audio->setPlayer(m_player);
    m_handoff->setPlayer(m_player);
    qCDebug(lcMedia) << "[media]"
                     << "Media/playback_speed_step" << step;
    m_player->setSpeed(rememberedSpeed(viewerContextWndIndex(context())));
    // With read-only settings the viewer uses its own stored volume and mute state. Otherwise the
    // player starts at full volume, 1.0, and just the mute state is read from the shared settings.
    // With nothing stored, the first case starts at 0.8 and unmuted.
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
    m_handoff->ensureSpeedCleanup();
    m_commands->init();
    m_controls->followVolume();

    // Created without a parent; addWidget() below makes the page stack its owner.
    m_messageLabel = new QLabel;
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAutoFillBackground(true);
    m_messageLabel->setTextFormat(Qt::RichText);
    m_messageLabel->setMargin(24);
    // The first page added to a QStackedWidget becomes the current one, so the audio page is in
    // front until loadImpl() calls showPage(). showMessage() selects its page by widget, not by
    // index, so it does not depend on this order.
    m_pages->addWidget(m_audio->page());
    m_pages->addWidget(m_videoSurface);
    m_pages->addWidget(m_messageLabel);
    content->addWidget(m_pages);

    if (standalone) {
        m_controls->initVolumeOsd(m_pages);
        connectVideoSurface(m_videoSurface, &QMDKWidgetRenderer::sigWheelScrolled,
                            &QMDKRasterRenderer::sigWheelScrolled, this, &MediaViewer::showVolumeOsd);
        connect(m_audio->page(), &AudioCanvas::sigWheelScrolled, this, &MediaViewer::showVolumeOsd);
    }
    initPlayback();
    // The viewer filters its own events, so eventFilter() sees them before event() does.
    installEventFilter(this);
}

void MediaViewer::initPlayback()
{
    const bool disableGpu =
        SettingsHelper::instance()->getIni(QStringLiteral("Media/disable_gpu_decoding"), true).toBool();
    // Stays empty if the option is not set, in which case decoderList() adds no plugin decoders.
    std::string plugins;
    const bool hasPlugins = MediaKit::instance().globalOption("plugins", &plugins);
    const QStringList decoders =
        decoderList(disableGpu, SettingsHelper::instance()->getIni(QStringLiteral("Media/decoders")).toStringList(),
                    hasPlugins ? QString::fromStdString(plugins) : QString());
    if (disableGpu)
        qCDebug(lcMedia) << "[media]"
                         << "Media/disable_gpu_decoding"
                         << "is set, using" << decoders;
    // Set before setMedia(), so the decoder choice is in place when the player receives the file.
    m_player->setDecoders(decoders);
    if (!m_failed) {
        const QString suffix = context() ? context()->suffix() : QString();
        // Mapping needs Media/no_rename switched off and a suffix that is not a plugin type. The
        // setting defaults to true, so with nothing stored the path is passed with mapped false.
        const bool mapped = !SettingsHelper::instance()->getIni(QStringLiteral("Media/no_rename"), true).toBool() &&
                            !isMDKPluginType(suffix);
        m_player->setMedia(context() ? context()->path() : QString(), mapped);
    }
    connect(m_player, &QMDKPlayer::sigPlaying, this, &MediaViewer::onPlayerPlaying);
    connect(m_player, &QMDKPlayer::sigMediaInfoReady, this, &MediaViewer::onMediaInfoReady);
    connect(m_player, &QMDKPlayer::sigPaused, this, &MediaViewer::onMediaPaused);
    connect(m_player, &QMDKPlayer::sigStopped, this, &MediaViewer::onMediaStopped);
    connect(m_player, &QMDKPlayer::sigErr, this, &MediaViewer::onPlayerErr);
    // sigPaused and sigStopped now have two slots each. Qt calls them in the order of connection,
    // so onMediaPaused() runs before onMediaPaused4Ctrls(), and likewise for stopping.
    connect(m_player, &QMDKPlayer::sigPaused, this, &MediaViewer::onMediaPaused4Ctrls);
    connect(m_player, &QMDKPlayer::sigStopped, this, &MediaViewer::onMediaStopped4Ctrls);
    // The double click is left to the host when the settings are writable, the window is the main
    // or a receiver window, and open_with_default is on. If one of these does not hold, a double
    // click toggles playback.
    const bool hostKeepsDoubleClick =
        !SettingsHelper::instance()->isReadOnly() &&
        (isMainWnd() || (context() && context()->property(QStringLiteral("is_receiver_wnd")).toBool())) &&
        SettingsHelper::instance()->getIni(QStringLiteral("open_with_default")).toBool();
    if (!hostKeepsDoubleClick) {
        connectVideoSurface(m_videoSurface, &QMDKWidgetRenderer::sigDoubleClicked,
                            &QMDKRasterRenderer::sigDoubleClicked, this, &MediaViewer::togglePlayPause);
        connect(m_audio->page(), &AudioCanvas::sigDoubleClicked, this, &MediaViewer::togglePlayPause);
    }
    connect(m_player, &QMDKPlayer::sigCaptured, this, &MediaViewer::onCaptured);
    m_subtitles->setPlayer(m_player);
}

// ---- control states ------------------------------------------------------------------------------------------------

void MediaViewer::onMediaPlaying4Ctrls()
{
    m_controls->logState("onMediaPlaying4Ctrls");
    m_audio->syncActivity();
    // After a failed load the audio page is still synchronised, but the controls that
    // showMessage() hid are not switched to their playing state.
    if (m_failed)
        return;
    m_controls->showPlaying();
}

void MediaViewer::onMediaPaused4Ctrls()
{
    m_controls->logState("onMediaPaused4Ctrls");
    m_audio->syncActivity();
    m_controls->showPaused();
}

void MediaViewer::onMediaStopped4Ctrls()
{
    m_controls->logState("onMediaStopped4Ctrls");
    m_audio->syncActivity();
    m_controls->showStopped();
}

// Serves the double click on the surface and on the audio page. Without a timeline the click is
// ignored.
void MediaViewer::togglePlayPause()
{
    if (!m_player->hasTimeline())
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}
