/*
 * Keeps the audio canvas, the visualizer state and the player's frame sink in step. prepare()
 * fills the canvas and shows it; later mode changes go through setViewMode(), after which
 * updateAudioFrameSink() attaches or detaches the shared state. A timer then checks that frames
 * really arrive, and if none do the page drops to mode 0, the cover alone. setPlayer() must come
 * before prepare() and release(), which use the player without a null check.
 */
#include "viewers/media/mediaaudiopage.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/medialog.h"
#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/qmdkplayer.h"
#include "viewers/media/visualizerstate.h"

#include <QStackedWidget>
#include <QTimer>

using namespace glim_media;

MediaAudioPage::MediaAudioPage(MediaViewer* viewer, QStackedWidget* pages)
    : QObject(viewer), m_viewer(viewer), m_pages(pages), m_page(new AudioCanvas)
{
}

bool MediaAudioPage::isMainWnd() const
{
    return viewerContextIsMainWnd(m_viewer->context());
}

bool MediaAudioPage::isShown() const
{
    return m_prepared && m_page && m_pages->currentWidget() == m_page;
}

void MediaAudioPage::prepare()
{
    m_framesSupported = QMDKPlayer::isAudioFrameSupported();
    if (!m_framesSupported)
        qCDebug(lcMedia) << "[media]"
                         << "audio frame callback unsupported, cover only";
    if (m_prepared)
        return;
    m_prepared = true;
    if (m_framesSupported && !m_visualizer) {
        m_visualizer = std::make_shared<VisualizerState>();
        m_page->setVisualizerState(m_visualizer);
    }
    m_page->setPlayer(m_player);
    m_page->setViewMode(quint8(
        boundedViewMode(SettingsHelper::instance()->getIni(QStringLiteral("Media/view_mode")), m_framesSupported)));
    m_page->setVisualStyle(
        quint8(boundedVisualStyle(SettingsHelper::instance()->getIni(QStringLiteral("Media/visual_style")))));
    // The cover is fetched before the video track is turned off, so the bytes in hand do not
    // depend on that change.
    const QByteArray cover = m_player->mediaInfo().coverData();
    m_player->disableVideoTrack();
    m_page->setCoverData(cover);
    // The page is shown before syncActivity(), which returns early unless the canvas is the
    // current page.
    m_viewer->showPage(2);
    updateAudioFrameSink();
    syncActivity();
}

void MediaAudioPage::watchFrames()
{
    if (m_prepared && m_framesSupported && m_sinkAttached)
        startAudioFrameWatchdog();
}

void MediaAudioPage::release()
{
    if (m_frameWatchdog)
        m_frameWatchdog->stop();
    // The kit's audio thread lets go of the state before the viewer does.
    m_player->setAudioFrameSink(nullptr);
    if (m_page)
        m_page->setVisualizerState(nullptr);
    m_visualizer.reset();
}

void MediaAudioPage::updateAudioFrameSink()
{
    if (!m_prepared || !m_visualizer || !m_player)
        return;
    // Mode 0 draws no visualizer, so the player is not asked for frames it would not use.
    const bool wanted = m_framesSupported && m_page->viewMode() != 0;
    if (wanted && !m_sinkAttached) {
        // Reset before the sink is attached, because from then on the player may push frames into
        // it.
        m_visualizer->reset();
        m_player->setAudioFrameSink(m_visualizer);
        m_sinkAttached = true;
        startAudioFrameWatchdog();
    } else if (!wanted && m_sinkAttached) {
        m_player->setAudioFrameSink(nullptr);
        m_sinkAttached = false;
    }
}

void MediaAudioPage::startAudioFrameWatchdog()
{
    // Each start begins a new count; the timer itself is made once and reused.
    m_watchdogTicks = 0;
    if (!m_frameWatchdog) {
        m_frameWatchdog = new QTimer(this);
        m_frameWatchdog->setInterval(500);
        connect(m_frameWatchdog, &QTimer::timeout, this, &MediaAudioPage::onAudioFrameWatchdog);
    }
    m_frameWatchdog->start();
}

void MediaAudioPage::onAudioFrameWatchdog()
{
    // One pushed frame is proof enough, so the watch ends; it also ends when nothing is listening
    // any more.
    if (!m_visualizer || !m_player || m_visualizer->pushCount() > 0 || !m_sinkAttached) {
        m_frameWatchdog->stop();
        return;
    }
    // Time spent paused or at position 0 is not counted against the player, but the ticks gathered
    // so far are kept.
    if (!m_player->isPlaying() || m_player->position() <= 0)
        return;
    // Four counted ticks of 500 ms mean about two seconds of playback without a frame.
    if (++m_watchdogTicks >= 4) {
        qCDebug(lcMedia) << "[media]"
                         << "no audio frame dispatched, cover only";
        m_frameWatchdog->stop();
        fallBackToCoverOnly();
    }
}

void MediaAudioPage::fallBackToCoverOnly()
{
    if (!m_prepared)
        return;
    if (m_frameWatchdog)
        m_frameWatchdog->stop();
    // From here setViewMode() forces mode 0 and cycleViewMode() returns at once.
    m_framesSupported = false;
    // The canvas and the player are told to let go before this object drops its own reference.
    m_page->setVisualizerState(nullptr);
    m_player->setAudioFrameSink(nullptr);
    m_sinkAttached = false;
    m_visualizer.reset();
    // Set on the canvas directly, not through setViewMode(), so the user's stored mode is not
    // overwritten by the fallback.
    m_page->setViewMode(0);
    m_viewer->update();
}

void MediaAudioPage::setViewMode(int mode)
{
    if (!isShown())
        return;
    // Missing frame support overrides the request; otherwise it is clamped, so 7 becomes 2 and -1
    // becomes 0.
    if (!m_framesSupported)
        mode = 0;
    mode = qBound(0, mode, 2);
    m_page->setViewMode(quint8(mode));
    saveViewMode(uchar(mode));
    // Has to follow the canvas change, since it reads the mode back from the canvas to decide on
    // the sink.
    updateAudioFrameSink();
    syncActivity();
}

void MediaAudioPage::setVisualStyle(int style)
{
    if (!isShown())
        return;
    style = qBound(0, style, 3);
    m_page->setVisualStyle(quint8(style));
    saveVisualStyle(uchar(style));
}

void MediaAudioPage::saveViewMode(uchar mode)
{
    // Only the main window's choice is remembered.
    if (isMainWnd())
        SettingsHelper::instance()->setIni(QStringLiteral("Media/view_mode"), uint(mode));
}

void MediaAudioPage::saveVisualStyle(uchar style)
{
    if (isMainWnd())
        SettingsHelper::instance()->setIni(QStringLiteral("Media/visual_style"), uint(style));
}

void MediaAudioPage::cycleViewMode()
{
    if (!isShown() || !m_framesSupported)
        return;
    // Runs 0, 1, 2 and back to 0, since (2 + 1) % 3 is 0; the names below are listed in the same
    // order.
    const int next = (m_page->viewMode() + 1) % 3;
    setViewMode(next);
    const QString names[] = {MediaViewer::tr("Cover Only"), MediaViewer::tr("Cover + Visualizer"),
                             MediaViewer::tr("Visualizer Only")};
    emit sigToast(MediaViewer::tr("View: %1").arg(names[next]));
}

void MediaAudioPage::syncActivity()
{
    if (!isShown())
        return;
    const bool playing = m_player && m_player->isPlaying();
    const bool active = m_viewer->window() && m_viewer->window()->isActiveWindow();
    m_page->setPlaying(playing);
    // The notes move only while the window is active as well, whereas the playing state is passed
    // on regardless of focus.
    m_page->setNoteAnimating(playing && active);
}
