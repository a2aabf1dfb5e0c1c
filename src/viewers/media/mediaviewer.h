#pragma once
// The viewer type "Media": plays audio and video files through one QMDKPlayer, shows the video surface or the audio
// page (MediaAudioPage), and puts its controls (MediaControls) into the host's control bar.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"
#include "viewers/media/mediacontrols.h"

#include <QImage>
#include <QStringList>
#include <QVariant>

class AudioCanvas;
class MediaActions;
class MediaAudioPage;
class MediaCursorHider;
class MediaSlider;
class MediaSubtitles;
class QLabel;
class QMDKPlayer;
class QMenu;
class QSpacerItem;
class QStackedWidget;
class QHBoxLayout;
class QToolButton;
class ViewerContext;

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
    AudioCanvas* audioPage() const;
    // The OpenGL surface (QMDKWidgetRenderer) or, where OpenGL cannot be used, the software one (QMDKRasterRenderer).
    QWidget* videoSurface() const { return m_videoSurface; }
    MediaSlider* slider() const { return m_controls->slider(); }
    QToolButton* timeLabel() const { return m_controls->timeLabel(); }
    QToolButton* playButton() const { return m_controls->playButton(); }
    QToolButton* speedButton() const { return m_controls->speedButton(); }
    QToolButton* volumeButton() const { return m_controls->volumeButton(); }
    QLabel* noTimelineLabel() const { return m_controls->noTimelineLabel(); }
    QLabel* messageLabel() const { return m_messageLabel; }
    QSpacerItem* controlSpacer() const { return m_controls->controlSpacer(); }
    QAction* action(quint8 id) const { return m_actions.action(id); }
    QStringList externalSubtitles() const;
    const SliderSeekState& sliderSeek() const { return m_controls->sliderSeek(); }
    MediaKind mediaKind() const { return m_mediaKind; }
    bool isAudioFramesSupported() const;
    bool isAudioSinkAttached() const;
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
    QString loadProblem() const;
    void showMessage(const QString& title, const QString& text);
    // Shows why the file cannot play and reports the failure, once; brief is the reason in a few words.
    void fail(const QString& reason, const QString& brief);
    void reportFailure(const QString& brief);

    // The player's states as the controls and the audio page follow them (mediaviewer_init.cpp).
    void onMediaPlaying4Ctrls();
    void onMediaPaused4Ctrls();
    void onMediaStopped4Ctrls();
    void togglePlayPause();

    // Post-load, hand-off, menus (mediaviewer.cpp).
    void onCaptured(const QImage& image);
    void toast(const QString& text);
    void postLoad();
    void saveSeparatedState();
    bool copyImageToClipboard(const QImage& image);
    void startCursorTimer();
    bool isMainWnd() const;
    void storeSetting(const QString& key, const QVariant& value);

    QWidget* m_videoSurface = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_messageLabel = nullptr;
    bool m_firstStart = true;
    bool m_startWaitsForInfo = false;
    bool m_failed = false;
    QMDKPlayer* m_player = nullptr;
    MediaCursorHider* m_cursorHider = nullptr;
    MediaKind m_mediaKind = MediaKind::Video;
    ViewerActionRegistry<quint8> m_actions;
    MediaActions* m_commands = nullptr;
    MediaControls* m_controls = nullptr;
    MediaAudioPage* m_audio = nullptr;
    MediaSubtitles* m_subtitles = nullptr;
};
