#include "viewers/media/mediaviewer.h"

#include "framework/viewercontext.h"
#include "framework/viewevent.h"
#include "settings/settingshelper.h"
#include "settings/viewersettings.h"
#include "uikit/themes/apptheme.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/mediacontextmenu.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediaslider.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/mediavolumeosd.h"
#include "viewers/media/mediavolumesliderpopup.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/qmdkwidgetrenderer.h"
#include "viewers/media/visualizerstate.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTouchEvent>

using namespace glim_media;

namespace {

bool g_systemMutedToastShown = false;

QString damagedFileText()
{
    return MediaViewer::tr("The file is damaged, incomplete or not in a media format this viewer can play.");
}

// The same, short enough for a toast's one line.
QString damagedFileBrief()
{
    return MediaViewer::tr("It is damaged, incomplete or not a media format.");
}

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

// ---- construction --------------------------------------------------------------------------------------------------

MediaViewer::MediaViewer(QWidget* parent)
    : ViewerBase(parent), m_audioPage(new AudioCanvas), m_pages(new QStackedWidget), m_cursorTimer(new QTimer(this)),
      m_actions(this)
{
    qCDebug(lcMedia) << "[media]" << pointerText(this);
}

MediaViewer::~MediaViewer()
{
    saveStandaloneVolume();
    if (m_volumePopup)
        m_volumePopup->hide();
    if (m_player) {
        if (m_player->isPlaying())
            m_player->pause();
        if (m_audioFrameWatchdog)
            m_audioFrameWatchdog->stop();
        // The kit's audio thread lets go of the state before the viewer does.
        m_player->setAudioFrameSink(nullptr);
        if (m_audioPage)
            m_audioPage->setVisualizerState(nullptr);
        m_visualizer.reset();
        saveRecentPosition();
    }
    qCDebug(lcMedia) << "[media]"
                     << "~" << pointerText(this);
    // Pages never adopted by a layout are not children yet.
    if (m_audioPage && !m_audioPage->parent())
        delete m_audioPage;
    if (m_pages && !m_pages->parent())
        delete m_pages;
}

bool MediaViewer::isMainWnd() const
{
    return viewerContextIsMainWnd(context());
}

void MediaViewer::storeSetting(const QString& key, const QVariant& value)
{
    SettingsHelper::instance()->setIni(key, value);
}

QVariant MediaViewer::viewerSetting(const QString& key) const
{
    const QVariant main = SettingsHelper::instance()->getIni(key);
    if (SettingsHelper::instance()->isReadOnly())
        return getViewerIniValue(key, main);
    return main;
}

void MediaViewer::setViewerSetting(const QString& key, const QVariant& value)
{
    if (SettingsHelper::instance()->isReadOnly())
        setViewerIniValue(key, value);
}

void MediaViewer::saveStandaloneVolume()
{
    if (!SettingsHelper::instance()->isReadOnly() || !m_volumeDirty || !m_player)
        return;
    m_volumeDirty = false;
    setViewerSetting(QStringLiteral("Media/volume"), double(m_player->volume()));
}

void MediaViewer::showVolumeOsd()
{
    if (SettingsHelper::instance()->isReadOnly() && m_volumeOsd && m_player)
        m_volumeOsd->showVolume(m_player->volume(), m_player->isMuted());
}

QString MediaViewer::muteStateText() const
{
    return m_player && m_player->isMuted() ? tr("Mute: On") : tr("Mute: Off");
}

qint64 MediaViewer::currentPositionMs() const
{
    return m_player ? m_player->position() : -1;
}

void MediaViewer::pauseIfPlaying()
{
    if (m_player && m_player->isPlaying())
        m_player->pause();
}

bool MediaViewer::isVideoShown() const
{
    return m_videoSurface && m_videoSurface->isVisible();
}

void MediaViewer::showPage(uchar kind)
{
    if (kind == 1 && m_videoSurface)
        m_pages->setCurrentWidget(m_videoSurface);
    else if (m_audioPage)
        m_pages->setCurrentWidget(m_audioPage);
}

bool MediaViewer::isAudioPageShown() const
{
    return m_audioPagePrepared && m_audioPage && m_pages->currentWidget() == m_audioPage;
}

void MediaViewer::toast(const QString& text)
{
    emit sigCommand(VCT_ShowToastMsg, text);
}

// ---- size, ratio, theme -------------------------------------------------------------------------------------------

QSize MediaViewer::getPreferredSize()
{
    if (isAudioPageShown())
        return m_audioPage->preferredSize();
    const QSize video = m_player ? m_player->mediaInfo().videoSize() : QSize();
    if (!video.isValid() || video.isEmpty())
        return viewerContextSizeMin(context());
    const QSize max = viewerContextSizeMax(context());
    if (!max.isValid() || (video.width() <= max.width() && video.height() <= max.height()))
        return video;
    return video.scaled(max, Qt::KeepAspectRatio);
}

void MediaViewer::updateDPR(double dpr)
{
    dpr = qMax(1.0, dpr);
    if (m_audioPage)
        m_audioPage->updateDPR(dpr);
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

void MediaViewer::updateTheme(int theme)
{
    color::refreshColors(theme);
    if (m_player)
        m_player->setBackgroundColor(QColor(QStringLiteral("black")));
    if (m_slider)
        m_slider->setChapterColor(color::getColor(color::SliderMark));
    if (m_noTimelineLabel) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::WindowText, app_theme::getColor(4));
        m_noTimelineLabel->setPalette(p);
    }
    if (m_messageLabel) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, app_theme::getColor(2));
        p.setColor(QPalette::WindowText, app_theme::getColor(3));
        m_messageLabel->setPalette(p);
    }
    if (m_audioPage)
        m_audioPage->updateTheme(theme);
}

// ---- touch, events, cursor -----------------------------------------------------------------------------------------

bool MediaViewer::event(QEvent* e)
{
    if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate)
        return true;
    if (e->type() == QEvent::TouchEnd && m_player) {
        const auto* touch = static_cast<QTouchEvent*>(e);
        const auto& points = touch->points();
        if (!points.isEmpty()) {
            const qint64 step = points.size() >= 3 ? 300000 : points.size() == 2 ? 60000 : m_player->seekStepMs();
            const double dx = points.first().position().x() - points.first().pressPosition().x();
            const QString seconds = QString::number(step / 1000) + QLatin1Char('s');
            // Only a seek the player took is announced.
            if (dx > 100) {
                if (m_player->seek(m_player->position() + step))
                    toast(tr("Forward:") + seconds);
            } else if (dx < -100) {
                if (m_player->seek(m_player->position() - step))
                    toast(tr("Backward:") + seconds);
            }
        }
    }
    return ViewerBase::event(e);
}

bool MediaViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
            m_cursorTimer->stop();
            syncAudioPageActivity();
            if (m_volumePopup)
                m_volumePopup->hide();
            break;
        case QEvent::WindowActivate:
            startCursorTimer();
            syncAudioPageActivity();
            break;
        case QEvent::Hide:
            saveStandaloneVolume();
            if (m_volumePopup)
                m_volumePopup->hide();
            break;
        default:
            break;
        }
    } else if (watched == m_volumeButton && event->type() == QEvent::Hide) {
        if (m_volumePopup)
            m_volumePopup->hide();
    } else if (watched == m_pages && event->type() == QEvent::Resize) {
        if (m_volumeOsd && m_volumeOsd->isVisible())
            m_volumeOsd->centerInParent();
    }
    return false;
}

void MediaViewer::startCursorTimer()
{
    if (m_mediaKind == MediaKind::Video)
        m_cursorTimer->start();
}

void MediaViewer::onCursorTimer()
{
    const QPoint pos = QCursor::pos();
    if (pos != m_lastCursorPos) {
        m_cursorIdleTicks = 0;
        m_lastCursorPos = pos;
        if (cursor().shape() == Qt::BlankCursor)
            setCursor(Qt::ArrowCursor);
    } else if (m_cursorIdleTicks < 6) {
        ++m_cursorIdleTicks;
    } else if (cursor().shape() != Qt::BlankCursor) {
        setCursor(Qt::BlankCursor);
    }
}

// ---- player state ---------------------------------------------------------------------------------------------------

void MediaViewer::onPlayerPlaying()
{
    // The first start decides on the file's information; until it is read, the start waits for it.
    if (m_firstStart && !m_player->isMediaInfoReady()) {
        m_startWaitsForInfo = true;
        return;
    }
    QPointer<MediaViewer> self(this);
    onMediaStarted();
    // A failed start has been reported, and the host may have deleted this viewer meanwhile.
    if (!self || m_failed)
        return;
    onMediaPlaying4Ctrls();
}

void MediaViewer::onMediaInfoReady()
{
    if (!m_startWaitsForInfo)
        return;
    m_startWaitsForInfo = false;
    QPointer<MediaViewer> self(this);
    onMediaStarted();
    if (!self || m_failed || !m_player->isPlaying())
        return;
    onMediaPlaying4Ctrls();
}

void MediaViewer::selectExternalSubtitle(const QString& path)
{
    if (!m_player)
        return;
    const int index = m_player->externalSubtitleIndex(path);
    if (index >= 0)
        m_player->setSubtitleTrack(index);
    else
        m_player->addExternalSubtitle(path);
}

void MediaViewer::onMediaStarted()
{
    qCDebug(lcMedia) << "[media]"
                     << "onMediaStarted";
    if (!m_firstStart || m_failed)
        return;
    m_firstStart = false;
    // The kit starts on the header alone; what it cannot play shows up only later as an error. Decide here, before
    // the host hears "loaded": a file that opened without a single audio or video stream (text with a media suffix)
    // or whose streams end before their first frame (a header announcing samples that are not there) is not media.
    const PlayerMediaInfo info = m_player->mediaInfo();
    const bool noStream = info.audioSampleRate() <= 0 && info.videoSize().isEmpty();
    if (noStream || !info.holdsFrames()) {
        qCWarning(lcMedia) << "[media]" << (noStream ? "no audio or video stream" : "no decodable frame");
        if (noStream)
            fail(tr("The file holds no audio or video."), tr("It holds no audio or video."));
        else
            fail(damagedFileText(), damagedFileBrief());
        return;
    }
    if (m_player->subtitleTrackCount() > 0)
        m_player->setSubtitleTrack(0);
    if (!m_player->hasTimeline() && m_controlSpacer) {
        m_controlSpacer->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        if (m_controlLayout)
            m_controlLayout->invalidate();
    }
    if (m_mediaKind == MediaKind::Audio && !m_player->mediaInfo().hasVideo()) {
        m_audioFramesSupported = QMDKPlayer::isAudioFrameSupported();
        if (!m_audioFramesSupported)
            qCDebug(lcMedia) << "[media]"
                             << "audio frame callback unsupported, cover only";
        prepareAudioPage();
    }
    if (m_audioPagePrepared && m_audioFramesSupported && m_audioSinkAttached)
        startAudioFrameWatchdog();
    emit sigCommand(VCT_StateChange, 1);
}

void MediaViewer::onMediaPaused()
{
    qCDebug(lcMedia) << "[media]"
                     << "onMediaPaused";
}

void MediaViewer::onMediaStopped()
{
    qCDebug(lcMedia) << "[media]"
                     << "onMediaStopped";
}

void MediaViewer::onPlayerErr()
{
    GLIM_ERROR(lcMedia);
    fail(damagedFileText(), damagedFileBrief());
}

void MediaViewer::fail(const QString& reason, const QString& brief)
{
    // One report and one message, whichever of the checks and the kit's error comes first.
    if (m_failed)
        return;
    m_failed = true;
    if (m_player)
        m_player->stop();
    showMessage(tr("Cannot play this file"), reason);
    reportFailure(brief);
}

void MediaViewer::reportFailure(const QString& brief)
{
    // The host puts another page in this viewer's place; the toast tells the user why.
    toast(tr("Cannot play this file") + QStringLiteral(". ") + brief);
    emit sigCommand(VCT_StateChange, 2);
}

qint64 MediaViewer::recentPosition() const
{
    const QString path = context() ? context()->path() : QString();
    return recentPositionIn(SettingsHelper::instance()->getIni(QStringLiteral("Media/media_recents")).toList(), path);
}

void MediaViewer::saveRecentPosition()
{
    const QString path = context() ? context()->path() : QString();
    if (!m_player || path.isEmpty() || !isMainWnd() || m_failed)
        return;
    const QVariantList list = SettingsHelper::instance()->getIni(QStringLiteral("Media/media_recents")).toList();
    storeSetting(QStringLiteral("Media/media_recents"), withRecentPosition(list, path, m_player->position()));
}

// ---- post-load and hand-off -----------------------------------------------------------------------------------------

void MediaViewer::customEvent(QEvent* event)
{
    ViewerBase::customEvent(event);
    if (event->type() != ViewEvent::kType)
        return;
    const int kind = static_cast<ViewEvent*>(event)->kind();
    if (kind == ViewEvent::CT_BeforeSeparate)
        saveSeparatedState();
    else if (kind == ViewEvent::CT_PostLoaded)
        postLoad();
}

void MediaViewer::postLoad()
{
    qCDebug(lcMedia) << "[media]"
                     << "CT_PostLoaded";
    startCursorTimer();
    ViewerContext* ctx = context();
    if (m_player && ctx && ctx->properties().contains(QStringLiteral("standalone_seek_ms"))) {
        const qint64 target = ctx->property(QStringLiteral("standalone_seek_ms")).toLongLong();
        const bool ok = m_player->seek(target);
        qCInfo(lcMedia) << "[media]"
                        << "standalone seek" << target << ok;
    }
    if (m_player && !g_systemMutedToastShown && !m_player->isMuted() && isSysMuted()) {
        toast(tr("The system is muted"));
        g_systemMutedToastShown = true;
    }
    if (m_mediaKind != MediaKind::Video || !m_player)
        return;
    if (m_slider)
        m_slider->setChapters(chapterMarks(m_player->mediaInfo().chapters(), m_player->duration()));
    if (isMainWnd() || !ctx)
        return;
    const QVariantMap state = SettingsHelper::instance()->getIni(QStringLiteral("Others/separated_data")).toMap();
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
        if (speed > 0) {
            m_player->setSpeed(speed);
            emit sigUpdateSpeedLabel();
        }
    }
    storeSetting(QStringLiteral("Others/separated_data"), QVariant());
}

void MediaViewer::saveSeparatedState()
{
    if (!isMainWnd() || !m_player || !context())
        return;
    QVariantMap state;
    state.insert(QStringLiteral("path"), context()->path());
    state.insert(QStringLiteral("time"), m_player->position());
    state.insert(QStringLiteral("is_playing"), m_player->isPlaying());
    state.insert(QStringLiteral("rotation"), m_player->rotation());
    state.insert(QStringLiteral("speed"), m_player->speed());
    storeSetting(QStringLiteral("Others/separated_data"), state);
    if (m_player->isPlaying())
        m_player->pause();
}

bool MediaViewer::isSysMuted()
{
    // No system mixer is reachable from here: the default output counts as not muted.
    qCDebug(lcMedia) << "[media]"
                     << "isSysMuted" << 0;
    return false;
}

// ---- audio page
// ------------------------------------------------------------------------------------------------------

void MediaViewer::prepareAudioPage()
{
    if (m_audioPagePrepared)
        return;
    m_audioPagePrepared = true;
    if (m_audioFramesSupported && !m_visualizer) {
        m_visualizer = std::make_shared<VisualizerState>();
        m_audioPage->setVisualizerState(m_visualizer);
    }
    m_audioPage->setPlayer(m_player);
    m_audioPage->setViewMode(quint8(boundedViewMode(
        SettingsHelper::instance()->getIni(QStringLiteral("Media/view_mode")), m_audioFramesSupported)));
    m_audioPage->setVisualStyle(
        quint8(boundedVisualStyle(SettingsHelper::instance()->getIni(QStringLiteral("Media/visual_style")))));
    const QByteArray cover = m_player->mediaInfo().coverData();
    m_player->disableVideoTrack();
    m_audioPage->setCoverData(cover);
    showPage(2);
    updateAudioFrameSink();
    syncAudioPageActivity();
}

void MediaViewer::updateAudioFrameSink()
{
    if (!m_audioPagePrepared || !m_visualizer || !m_player)
        return;
    const bool wanted = m_audioFramesSupported && m_audioPage->viewMode() != 0;
    if (wanted && !m_audioSinkAttached) {
        m_visualizer->reset();
        m_player->setAudioFrameSink(m_visualizer);
        m_audioSinkAttached = true;
        startAudioFrameWatchdog();
    } else if (!wanted && m_audioSinkAttached) {
        m_player->setAudioFrameSink(nullptr);
        m_audioSinkAttached = false;
    }
}

void MediaViewer::startAudioFrameWatchdog()
{
    m_watchdogTicks = 0;
    if (!m_audioFrameWatchdog) {
        m_audioFrameWatchdog = new QTimer(this);
        m_audioFrameWatchdog->setInterval(500);
        connect(m_audioFrameWatchdog, &QTimer::timeout, this, &MediaViewer::onAudioFrameWatchdog);
    }
    m_audioFrameWatchdog->start();
}

void MediaViewer::onAudioFrameWatchdog()
{
    if (!m_visualizer || !m_player || m_visualizer->pushCount() > 0 || !m_audioSinkAttached) {
        m_audioFrameWatchdog->stop();
        return;
    }
    if (!m_player->isPlaying() || m_player->position() <= 0)
        return;
    if (++m_watchdogTicks >= 4) {
        qCDebug(lcMedia) << "[media]"
                         << "no audio frame dispatched, cover only";
        m_audioFrameWatchdog->stop();
        fallBackToCoverOnly();
    }
}

void MediaViewer::fallBackToCoverOnly()
{
    if (!m_audioPagePrepared)
        return;
    if (m_audioFrameWatchdog)
        m_audioFrameWatchdog->stop();
    m_audioFramesSupported = false;
    m_audioPage->setVisualizerState(nullptr);
    m_player->setAudioFrameSink(nullptr);
    m_audioSinkAttached = false;
    m_visualizer.reset();
    m_audioPage->setViewMode(0);
    update();
}

void MediaViewer::setViewMode(int mode)
{
    if (!isAudioPageShown())
        return;
    if (!m_audioFramesSupported)
        mode = 0;
    mode = qBound(0, mode, 2);
    m_audioPage->setViewMode(quint8(mode));
    saveViewMode(uchar(mode));
    updateAudioFrameSink();
    syncAudioPageActivity();
}

void MediaViewer::setVisualStyle(int style)
{
    if (!isAudioPageShown())
        return;
    style = qBound(0, style, 3);
    m_audioPage->setVisualStyle(quint8(style));
    saveVisualStyle(uchar(style));
}

void MediaViewer::saveViewMode(uchar mode)
{
    if (isMainWnd())
        storeSetting(QStringLiteral("Media/view_mode"), uint(mode));
}

void MediaViewer::saveVisualStyle(uchar style)
{
    if (isMainWnd())
        storeSetting(QStringLiteral("Media/visual_style"), uint(style));
}

void MediaViewer::cycleViewMode()
{
    if (!isAudioPageShown() || !m_audioFramesSupported)
        return;
    const int next = (m_audioPage->viewMode() + 1) % 3;
    setViewMode(next);
    const QString names[] = {tr("Cover Only"), tr("Cover + Visualizer"), tr("Visualizer Only")};
    toast(tr("View: %1").arg(names[next]));
}

void MediaViewer::syncAudioPageActivity()
{
    if (!isAudioPageShown())
        return;
    const bool playing = m_player && m_player->isPlaying();
    const bool active = window() && window()->isActiveWindow();
    m_audioPage->setPlaying(playing);
    m_audioPage->setNoteAnimating(playing && active);
}

// ---- information, copy, menu
// -----------------------------------------------------------------------------------------

bool MediaViewer::copyImageToClipboard(const QImage& image)
{
    if (image.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
    toast(tr("Screenshot has saved to clipboard."));
    return true;
}

void MediaViewer::onCopyTriggered()
{
    if (isAudioPageShown()) {
        if (m_audioPage->viewMode() != 2 && copyImageToClipboard(m_audioPage->coverImage()))
            return;
        if (copyImageToClipboard(m_audioPage->grab().toImage()))
            return;
    }
    if (m_player)
        m_player->capture();
}

void MediaViewer::onCaptured(const QImage& image)
{
    if (image.isNull()) {
        qCDebug(lcMedia) << "[media]"
                         << "capture failed";
        toast(tr("Capture failed"));
        return;
    }
    copyImageToClipboard(image);
}

void MediaViewer::appendProperties()
{
    if (!m_player)
        return;
    emit sigCommand(VCT_AppendProperty,
                    QVariant::fromValue(MediaContextMenu::propertyRows(m_player->mediaInfo(), m_mediaKind)));
}

QMenu* MediaViewer::buildContextMenu()
{
    return MediaContextMenu::build(this);
}

void MediaViewer::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
