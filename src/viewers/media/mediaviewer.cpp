/*
 * Joins the player, the video and audio pages, the controls and several helpers into one viewer,
 * and tells the host the outcome through sigCommand. The first start runs from onPlayerPlaying()
 * to onMediaStarted(), by way of onMediaInfoReady() when the file's information is not read yet.
 * There the file is either accepted, with state 1 sent to the host, or rejected through fail(),
 * with state 2. Three flags guide this: m_firstStart, m_startWaitsForInfo and m_failed. Since the
 * host may delete the viewer while it handles a signal, code that runs on afterwards checks a
 * QPointer first.
 */
#include "viewers/media/mediaviewer.h"

#include "framework/viewercontext.h"
#include "framework/viewevent.h"
#include "settings/settingshelper.h"
#include "settings/viewersettings.h"
#include "uikit/themes/apptheme.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/mediaactions.h"
#include "viewers/media/mediaaudiopage.h"
#include "viewers/media/mediacontextmenu.h"
#include "viewers/media/mediacursorhider.h"
#include "viewers/media/mediahandoff.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediasubtitles.h"
#include "viewers/media/mediavar.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/qmdkwidgetrenderer.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QTouchEvent>

using namespace glim_media;

namespace {

QString damagedFileText()
{
    return MediaViewer::tr("The file is damaged, incomplete or not in a media format this viewer can play.");
}

// The same, short enough for a toast's one line.
QString damagedFileBrief()
{
    return MediaViewer::tr("It is damaged, incomplete or not a media format.");
}

} // namespace

// ---- construction --------------------------------------------------------------------------------------------------

MediaViewer::MediaViewer(QWidget* parent)
    : ViewerBase(parent), m_pages(new QStackedWidget), m_cursorHider(new MediaCursorHider(this)), m_actions(this),
      m_commands(new MediaActions(this, m_actions)), m_controls(new MediaControls(this, m_actions)),
      m_audio(new MediaAudioPage(this, m_pages)), m_subtitles(new MediaSubtitles(this)),
      m_handoff(new MediaHandoff(this))
{
    // The helpers do not talk to the host themselves: their messages all go through toast(), and
    // both sources of a speed change end in the same label update.
    connect(m_commands, &MediaActions::sigToast, this, &MediaViewer::toast);
    connect(m_commands, &MediaActions::sigSpeedChanged, this, &MediaViewer::sigUpdateSpeedLabel);
    connect(m_audio, &MediaAudioPage::sigToast, this, &MediaViewer::toast);
    connect(m_subtitles, &MediaSubtitles::sigToast, this, &MediaViewer::toast);
    connect(m_subtitles, &MediaSubtitles::sigScanned, this, &MediaViewer::sigSubtitlesScanned);
    connect(m_handoff, &MediaHandoff::sigToast, this, &MediaViewer::toast);
    connect(m_handoff, &MediaHandoff::sigSpeedChanged, this, &MediaViewer::sigUpdateSpeedLabel);
    qCDebug(lcMedia) << "[media]" << pointerText(this);
}

MediaViewer::~MediaViewer()
{
    // The volume is saved first, while the controls and the player are still there to be asked.
    m_controls->saveStandaloneVolume();
    m_controls->hideVolumePopup();
    if (m_player) {
        if (m_player->isPlaying())
            m_player->pause();
        m_audio->release();
        // Has to happen here, as the position is read from the player; m_failed keeps a broken
        // file out of the list of recents.
        m_handoff->saveRecentPosition(m_failed);
    }
    qCDebug(lcMedia) << "[media]"
                     << "~" << pointerText(this);
    // Pages never adopted by a layout are not children yet.
    if (AudioCanvas* page = m_audio->page(); page && !page->parent())
        delete page;
    if (m_pages && !m_pages->parent())
        delete m_pages;
}

bool MediaViewer::isMainWnd() const
{
    return viewerContextIsMainWnd(context());
}

// With a read-only store, the viewer's own settings are asked, and the main program's value is
// handed along with the key. Otherwise the main value is the answer.
QVariant MediaViewer::viewerSetting(const QString& key) const
{
    const QVariant main = SettingsHelper::instance()->getIni(key);
    if (SettingsHelper::instance()->isReadOnly())
        return getViewerIniValue(key, main);
    return main;
}

// Writes only when the main store is read-only; with a writable store the call does nothing.
void MediaViewer::setViewerSetting(const QString& key, const QVariant& value)
{
    if (SettingsHelper::instance()->isReadOnly())
        setViewerIniValue(key, value);
}

bool MediaViewer::isVideoShown() const
{
    return m_videoSurface && m_videoSurface->isVisible();
}

// Kind 1 shows the video surface if there is one; any other case falls back to the audio page.
// With neither, the current page stays.
void MediaViewer::showPage(uchar kind)
{
    if (kind == 1 && m_videoSurface)
        m_pages->setCurrentWidget(m_videoSurface);
    else if (AudioCanvas* page = m_audio->page())
        m_pages->setCurrentWidget(page);
}

void MediaViewer::toast(const QString& text)
{
    emit sigCommand(VCT_ShowToastMsg, text);
}

// ---- size, ratio, theme -------------------------------------------------------------------------------------------

QSize MediaViewer::getPreferredSize()
{
    if (isAudioPageShown())
        return m_audio->page()->preferredSize();
    const QSize video = m_player ? m_player->mediaInfo().videoSize() : QSize();
    // Without a picture size, as before the information is read, the host's minimum size is used.
    if (!video.isValid() || video.isEmpty())
        return viewerContextSizeMin(context());
    const QSize max = viewerContextSizeMax(context());
    // A video that fits is not enlarged, and an invalid maximum sets no limit. Beyond it the size
    // shrinks in proportion: 3840x2160 within 1600x1000 becomes 1600x900.
    if (!max.isValid() || (video.width() <= max.width() && video.height() <= max.height()))
        return video;
    return video.scaled(max, Qt::KeepAspectRatio);
}

void MediaViewer::updateDPR(double dpr)
{
    dpr = qMax(1.0, dpr);
    if (AudioCanvas* page = m_audio->page())
        page->updateDPR(dpr);
    m_controls->updateDPR(dpr);
}

void MediaViewer::updateTheme(int theme)
{
    // Refilled first, so a getColor() call made during the updates below finds the new colours.
    color::refreshColors(theme);
    // The player's background stays black in every theme.
    if (m_player)
        m_player->setBackgroundColor(QColor(QStringLiteral("black")));
    m_controls->updateTheme();
    if (m_messageLabel) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, app_theme::getColor(2));
        p.setColor(QPalette::WindowText, app_theme::getColor(3));
        m_messageLabel->setPalette(p);
    }
    if (AudioCanvas* page = m_audio->page())
        page->updateTheme(theme);
}

// ---- touch, events, cursor -----------------------------------------------------------------------------------------

bool MediaViewer::event(QEvent* e)
{
    // Qt sends the rest of a touch sequence only to a widget that took its beginning, so these
    // must be accepted for TouchEnd to arrive.
    if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate)
        return true;
    if (e->type() == QEvent::TouchEnd && m_player) {
        const auto* touch = static_cast<QTouchEvent*>(e);
        const auto& points = touch->points();
        if (!points.isEmpty()) {
            // The number of touch points picks the step: three or more give 5 minutes, two give 1
            // minute, one gives the player's own step. Two fingers moved 150 px to the right seek
            // 60000 ms forward and show "60s"; a move of 100 px or less does nothing.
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

// Handles only events of the viewer itself, and so needs the filter to be installed on it. It
// returns false throughout, so each event still reaches its normal handler.
bool MediaViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
            // Stops the polling while another window is active; the matching activation starts it
            // again.
            m_cursorHider->stop();
            m_audio->syncActivity();
            m_controls->hideVolumePopup();
            break;
        case QEvent::WindowActivate:
            startCursorTimer();
            m_audio->syncActivity();
            break;
        case QEvent::Hide:
            // Saved on hiding as well as in the destructor, so the volume is kept even if the
            // viewer is only hidden.
            m_controls->saveStandaloneVolume();
            m_controls->hideVolumePopup();
            break;
        default:
            break;
        }
    }
    return false;
}

void MediaViewer::startCursorTimer()
{
    // Audio keeps its pointer: both callers, activation and the host's "post loaded", pass through
    // this test.
    if (m_mediaKind == MediaKind::Video)
        m_cursorHider->start();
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
    // Information that arrives before playback starts needs no action here, because
    // onPlayerPlaying() will then find it ready.
    if (!m_startWaitsForInfo)
        return;
    // Cleared before the start is handled, so a second report cannot run it again.
    m_startWaitsForInfo = false;
    QPointer<MediaViewer> self(this);
    onMediaStarted();
    // Playback may have been paused while the start was waiting; the controls are then not told
    // that it plays.
    if (!self || m_failed || !m_player->isPlaying())
        return;
    onMediaPlaying4Ctrls();
}

void MediaViewer::onMediaStarted()
{
    qCDebug(lcMedia) << "[media]"
                     << "onMediaStarted";
    // Resuming after a pause also reports playing, but the checks and the setup below belong to
    // the first start alone.
    if (!m_firstStart || m_failed)
        return;
    m_firstStart = false;
    // The kit starts on the header alone; what it cannot play shows up only later as an error. Decide here, before
    // the host hears "loaded": a file that opened without a single audio or video stream (text with a media suffix)
    // or whose streams end before their first frame (a header announcing samples that are not there) is not media.
    const PlayerMediaInfo info = m_player->mediaInfo();
    // Either stream is enough: a song with a sample rate of 44100 and no picture size passes,
    // while a rate of 0 with an empty size does not.
    const bool noStream = info.audioSampleRate() <= 0 && info.videoSize().isEmpty();
    if (noStream || !info.holdsFrames()) {
        qCWarning(lcMedia) << "[media]" << (noStream ? "no audio or video stream" : "no decodable frame");
        if (noStream)
            fail(tr("The file holds no audio or video."), tr("It holds no audio or video."));
        else
            fail(damagedFileText(), damagedFileBrief());
        return;
    }
    // Shows the first subtitle track by default, when the file has one.
    if (m_player->subtitleTrackCount() > 0)
        m_player->setSubtitleTrack(0);
    if (!m_player->hasTimeline())
        m_controls->stretchSpacer();
    // A file with an audio suffix can still hold a video stream, so the suffix alone does not
    // bring up the audio page.
    if (m_mediaKind == MediaKind::Audio && !m_player->mediaInfo().hasVideo())
        m_audio->prepare();
    m_audio->watchFrames();
    // Sent last, when the subtitle, the controls and the audio page are set up, because the host
    // may act on it at once.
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
    // Set before stop() and the signals, so an error raised while stopping returns at the check
    // above and is not reported twice.
    m_failed = true;
    if (m_player)
        m_player->stop();
    // The full reason goes on the viewer's own page, and the short one into the toast.
    showMessage(tr("Cannot play this file"), reason);
    reportFailure(brief);
}

void MediaViewer::reportFailure(const QString& brief)
{
    // The host puts another page in this viewer's place; the toast tells the user why.
    toast(tr("Cannot play this file") + QStringLiteral(". ") + brief);
    emit sigCommand(VCT_StateChange, 2);
}

// ---- host events ---------------------------------------------------------------------------------------------------

void MediaViewer::customEvent(QEvent* event)
{
    ViewerBase::customEvent(event);
    if (event->type() != ViewEvent::kType)
        return;
    const int kind = static_cast<ViewEvent*>(event)->kind();
    if (kind == ViewEvent::CT_BeforeSeparate) {
        // The main window stores its state before the separated window exists; that window's
        // postLoad() picks it up.
        m_handoff->saveSeparatedState();
    } else if (kind == ViewEvent::CT_PostLoaded) {
        qCDebug(lcMedia) << "[media]"
                         << "CT_PostLoaded";
        // Waits for the host's notice, as the media kind must be known to decide whether the
        // pointer is to be hidden.
        startCursorTimer();
        m_handoff->postLoad();
    }
}

// ---- information, copy, menu ---------------------------------------------------------------------------------------

bool MediaViewer::copyImageToClipboard(const QImage& image)
{
    // A null image is turned down without a message, so onCopyTriggered() can go on to its next
    // source.
    if (image.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
    toast(tr("Screenshot has saved to clipboard."));
    return true;
}

void MediaViewer::onCopyTriggered()
{
    if (isAudioPageShown()) {
        AudioCanvas* page = m_audio->page();
        // Tries the cover first, except in view mode 2, and then a picture of the whole page. Only
        // if both are empty, or no audio page is shown, is the player asked to capture a frame.
        if (page->viewMode() != 2 && copyImageToClipboard(page->coverImage()))
            return;
        if (copyImageToClipboard(page->grab().toImage()))
            return;
    }
    if (m_player)
        m_player->capture();
}

void MediaViewer::onCaptured(const QImage& image)
{
    // A failed capture leaves the clipboard as it was and only tells the user.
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
    // No rows are sent without a player, since they are made from its media information.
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
    // popup() returns while the menu is still open, so it cannot be deleted here; the attribute
    // frees it on closing, and each request builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
