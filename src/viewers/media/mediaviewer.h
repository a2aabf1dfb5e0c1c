#pragma once
// The viewer type "Media": plays audio and video files through one QMDKPlayer, shows the video surface or the audio
// page (MediaAudioPage), and puts its controls (MediaControls) into the host's control bar.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"
#include "viewers/media/mediaaudiopage.h"
#include "viewers/media/mediacontrols.h"
#include "viewers/media/mediahandoff.h"
#include "viewers/media/mediasubtitles.h"

#include <QImage>
#include <QStringList>
#include <QVariant>

class AudioCanvas;
class MediaActions;
class MediaCursorHider;
class MediaSlider;
class QLabel;
class QMDKPlayer;
class QMenu;
class QSpacerItem;
class QStackedWidget;
class QHBoxLayout;
class QToolButton;
class ViewerContext;

enum class MediaKind : quint8 { Video = 1, Audio = 2 };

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
    Q_INVOKABLE qint64 currentPositionMs() const { return m_handoff->currentPositionMs(); }
    Q_INVOKABLE void pauseIfPlaying() { m_handoff->pauseIfPlaying(); }
    Q_INVOKABLE bool isVideoShown() const;

    void showPage(uchar kind);
    bool isAudioPageShown() const { return m_audio->isShown(); }
    QVariant viewerSetting(const QString& key) const;
    void setViewerSetting(const QString& key, const QVariant& value);
    void saveStandaloneVolume() { m_controls->saveStandaloneVolume(); }
    void showVolumeOsd() { m_controls->showVolumeOsd(); }
    QString muteStateText() const { return m_controls->muteStateText(); }
    void cycleViewMode() { m_audio->cycleViewMode(); }
    void setViewMode(int mode) { m_audio->setViewMode(mode); }
    void setVisualStyle(int style) { m_audio->setVisualStyle(style); }
    // Shows an external subtitle file's track, adding the file first (off the user-interface thread) when needed.
    void selectExternalSubtitle(const QString& path) { m_subtitles->select(path); }

    // For tests and tools.
    QMDKPlayer* player() const { return m_player; }
    AudioCanvas* audioPage() const { return m_audio->page(); }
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
    QStringList externalSubtitles() const { return m_subtitles->files(); }
    const SliderSeekState& sliderSeek() const { return m_controls->sliderSeek(); }
    MediaKind mediaKind() const { return m_mediaKind; }
    bool isAudioFramesSupported() const { return m_audio->isFramesSupported(); }
    bool isAudioSinkAttached() const { return m_audio->isSinkAttached(); }
    QString formatTimeLabel() const { return m_controls->formatTimeLabel(); }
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
    void updateSliderPos() { m_controls->updateSliderPos(); }
    void applyPendingSeek() { m_controls->applyPendingSeek(); }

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

    // Capture, cursor, menus (mediaviewer.cpp).
    void onCaptured(const QImage& image);
    void toast(const QString& text);
    bool copyImageToClipboard(const QImage& image);
    void startCursorTimer();
    bool isMainWnd() const;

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
    MediaHandoff* m_handoff = nullptr;
};
