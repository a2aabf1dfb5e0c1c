#pragma once
// The viewer type "Media": plays audio and video files through one QMDKPlayer, shows the video surface or the audio
// page, and puts its play button, seek slider, speed, time and mute or volume controls into the host's control bar.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <memory>

class AudioCanvas;
class MediaSlider;
class MediaVolumeOsd;
class MediaVolumeSliderPopup;
class QLabel;
class QMDKPlayer;
class QMenu;
class QSpacerItem;
class QStackedWidget;
class QTimer;
class QHBoxLayout;
class QToolButton;
class ViewerContext;

namespace glim_media {
class VisualizerState;
}

struct MediaTimeDisplay {
    QTime zero{0, 0};
    QToolButton* label = nullptr;
    int lastValue = -1;
    bool showElapsedAndTotal = true;
};

struct SliderSeekState {
    bool isSliding = false;
    bool wasPlaying = false;
    qint64 pendingSeekMs = -1;
};

enum class MediaKind : quint8 { Video = 1, Audio = 2 };

// The speed remembered for a preview window (by its index), 1.0 when none.
double rememberedSpeed(int wndIndex);
void rememberSpeed(int wndIndex, double speed);

class MediaViewer : public ViewerBase {
    Q_OBJECT
public:
    // Action ids of the viewer's registry.
    enum Action : quint8 {
        PlayPause = 0,
        GoStart = 1,
        Mute = 2,
        Loop = 3,
        Forward = 4,
        Forward5 = 5,
        Forward15 = 6,
        Backward = 7,
        Backward5 = 8,
        Backward15 = 9,
        SpeedUp = 10,
        SpeedDown = 11,
        SpeedReset = 12,
        RotateRight = 13,
        RotateLeft = 14,
        RotateReset = 15,
        Digit0 = 16, // digits 0-9 are 16-25
        NoSubtitles = 26,
        ViewMode = 27,
        FramePrev = 28,
        FrameNext = 29,
        FramePrev5 = 30,
        FrameNext5 = 31,
    };

    explicit MediaViewer(QWidget* parent = nullptr);
    ~MediaViewer() override;

    QString getViewerName() override { return QStringLiteral("Media"); }
    QSize getPreferredSize() override;
    void appendProperties() override;
    void onCopyTriggered() override;
    void updateDPR(double dpr) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    // Reached by the host through the meta-object (it does not link the media family).
    Q_INVOKABLE qint64 currentPositionMs() const;
    Q_INVOKABLE void pauseIfPlaying();
    Q_INVOKABLE bool isVideoShown() const;

    void showPage(uchar kind);
    bool isAudioPageShown() const;
    QVariant viewerSetting(const QString& key) const;
    void setViewerSetting(const QString& key, const QVariant& value);
    void saveStandaloneVolume();
    void showVolumeOsd();
    QString muteStateText() const;
    qint64 recentPosition() const;
    void saveRecentPosition();
    void cycleViewMode();
    void setViewMode(int mode);
    void setVisualStyle(int style);
    static bool isSysMuted();
    // Shows an external subtitle file's track, adding the file first (off the user-interface thread) when needed.
    void selectExternalSubtitle(const QString& path);

    // For tests and tools.
    QMDKPlayer* player() const { return m_player; }
    AudioCanvas* audioPage() const { return m_audioPage; }
    // The OpenGL surface (QMDKWidgetRenderer) or, where OpenGL cannot be used, the software one (QMDKRasterRenderer).
    QWidget* videoSurface() const { return m_videoSurface; }
    MediaSlider* slider() const { return m_slider; }
    QToolButton* timeLabel() const { return m_timeDisplay.label; }
    QToolButton* playButton() const { return m_playButton; }
    QToolButton* speedButton() const { return m_speedButton; }
    QToolButton* volumeButton() const { return m_volumeButton; }
    QLabel* noTimelineLabel() const { return m_noTimelineLabel; }
    QLabel* messageLabel() const { return m_messageLabel; }
    QSpacerItem* controlSpacer() const { return m_controlSpacer; }
    QAction* action(quint8 id) const { return m_actions.action(id); }
    QStringList externalSubtitles() const { return m_externalSubtitles; }
    const SliderSeekState& sliderSeek() const { return m_sliderSeek; }
    MediaKind mediaKind() const { return m_mediaKind; }
    bool isAudioFramesSupported() const { return m_audioFramesSupported; }
    bool isAudioSinkAttached() const { return m_audioSinkAttached; }
    QString formatTimeLabel() const;
    // Builds the context menu as it would open (the caller owns it).
    QMenu* buildContextMenu();

signals:
    void sigUpdateSpeedLabel();
    void sigSubtitlesScanned();

public slots:
    void onPlayerPlaying();
    void onMediaInfoReady();
    void onMediaStarted();
    void onMediaPaused();
    void onMediaStopped();
    void onPlayerErr();
    void updateSliderPos();
    void applyPendingSeek();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Load and set-up (mediaviewer_init.cpp).
    void init(QBoxLayout* content);
    void initPlayback();
    void initActions();
    void initControls(QHBoxLayout* controlLayout);
    void initSlider();
    void initSpeed();
    void initTimeLabel();
    void initRefreshTimer();
    void initVolumeControls(QHBoxLayout* controlLayout);
    void initMuteButton(QHBoxLayout* controlLayout);
    void startSubtitleDiscovery();
    QString loadProblem() const;
    void showMessage(const QString& title, const QString& text);
    // Shows why the file cannot play and reports the failure, once; brief is the reason in a few words.
    void fail(const QString& reason, const QString& brief);
    void reportFailure(const QString& brief);

    // Controls (mediaviewer_init.cpp).
    void onMediaPlaying4Ctrls();
    void onMediaPaused4Ctrls();
    void onMediaStopped4Ctrls();
    void enterNoTimelineMode(qint64 durationMs);
    void togglePlayPause();
    void onMuteChanged(bool muted);
    void onSeekDone(qlonglong ret);
    void onSliderPressed(int value);
    void onSliderDragging(int value);
    void onSliderReleased();
    void onSliderHovered(int value, const QString& chapterTitle);
    void onSliderHoverLeft();
    void onRefreshTick();
    void onTimeLabelClicked();
    void updateTimeLabel(bool force = false);
    void updateSpeedLabel();
    void changeSpeed(bool faster);
    void resetSpeed();
    void seekToDigit(int digit);
    void onCaptured(const QImage& image);
    void toast(const QString& text);
    void logControlState(const char* name) const;

    // Post-load, hand-off, audio page, menus (mediaviewer.cpp).
    void postLoad();
    void saveSeparatedState();
    void prepareAudioPage();
    void updateAudioFrameSink();
    void startAudioFrameWatchdog();
    void onAudioFrameWatchdog();
    void fallBackToCoverOnly();
    void syncAudioPageActivity();
    void saveViewMode(uchar mode);
    void saveVisualStyle(uchar style);
    bool copyImageToClipboard(const QImage& image);
    void startCursorTimer();
    void onCursorTimer();
    bool isMainWnd() const;
    void storeSetting(const QString& key, const QVariant& value);

    QLabel* m_noTimelineLabel = nullptr;
    QSpacerItem* m_controlSpacer = nullptr;
    QPointer<QHBoxLayout> m_controlLayout;
    MediaSlider* m_slider = nullptr;
    MediaTimeDisplay m_timeDisplay;
    QTimer* m_refreshTimer = nullptr;
    QToolButton* m_playButton = nullptr;
    QToolButton* m_speedButton = nullptr;
    QToolButton* m_volumeButton = nullptr;
    MediaVolumeSliderPopup* m_volumePopup = nullptr;
    MediaVolumeOsd* m_volumeOsd = nullptr;
    QTimer* m_volumeSaveTimer = nullptr;
    bool m_volumeDirty = false;
    AudioCanvas* m_audioPage = nullptr;
    QWidget* m_videoSurface = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_messageLabel = nullptr;
    std::shared_ptr<glim_media::VisualizerState> m_visualizer;
    bool m_audioPagePrepared = false;
    bool m_audioSinkAttached = false;
    bool m_audioFramesSupported = false;
    QTimer* m_audioFrameWatchdog = nullptr;
    int m_watchdogTicks = 0;
    bool m_firstStart = true;
    bool m_startWaitsForInfo = false;
    bool m_failed = false;
    QMDKPlayer* m_player = nullptr;
    QPoint m_lastCursorPos;
    int m_cursorIdleTicks = 0;
    QTimer* m_cursorTimer = nullptr;
    SliderSeekState m_sliderSeek;
    MediaKind m_mediaKind = MediaKind::Video;
    ViewerActionRegistry<quint8> m_actions;
    QStringList m_externalSubtitles;
};
