#pragma once
// The media viewer's audio page for files without video: prepares the AudioCanvas with the cover and the remembered
// view mode and style, feeds its visualiser from the player's audio frames while a mode shows it, and falls back to
// the cover alone when the kit dispatches no frame.

#include <QObject>

#include <memory>

class AudioCanvas;
class MediaViewer;
class QMDKPlayer;
class QStackedWidget;
class QTimer;

namespace glim_media {
class VisualizerState;
}

class MediaAudioPage : public QObject {
    Q_OBJECT
public:
    // The canvas is made here and shown among the viewer's pages.
    MediaAudioPage(MediaViewer* viewer, QStackedWidget* pages);

    void setPlayer(QMDKPlayer* player) { m_player = player; }
    // Shows the page for the playing file, once; frames are asked for where the kit can give them.
    void prepare();
    // Watches for the first audio frame while the visualiser listens.
    void watchFrames();
    // Lets the kit's audio thread go of the visualiser state.
    void release();
    bool isShown() const;
    void syncActivity();
    void cycleViewMode();
    void setViewMode(int mode);
    void setVisualStyle(int style);

    AudioCanvas* page() const { return m_page; }
    bool isFramesSupported() const { return m_framesSupported; }
    bool isSinkAttached() const { return m_sinkAttached; }

signals:
    void sigToast(const QString& text);

private:
    void updateAudioFrameSink();
    void startAudioFrameWatchdog();
    void onAudioFrameWatchdog();
    void fallBackToCoverOnly();
    void saveViewMode(uchar mode);
    void saveVisualStyle(uchar style);
    bool isMainWnd() const;

    MediaViewer* m_viewer;
    QStackedWidget* m_pages;
    AudioCanvas* m_page;
    QMDKPlayer* m_player = nullptr;
    std::shared_ptr<glim_media::VisualizerState> m_visualizer;
    bool m_prepared = false;
    bool m_sinkAttached = false;
    bool m_framesSupported = false;
    QTimer* m_frameWatchdog = nullptr;
    int m_watchdogTicks = 0;
};
