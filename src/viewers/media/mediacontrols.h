#pragma once
// The media viewer's controls in the host's control bar: the play button, the seek slider with its dragging and
// pending seeks, the speed and time labels, and the mute button or, in the standalone viewer, the volume button with
// its slider pop-up, its on-screen volume and its delayed saving. They follow the player the viewer gives them.

#include "framework/vieweractionregistry.h"

#include <QObject>
#include <QPointer>
#include <QTime>

class MediaSlider;
class MediaViewer;
class MediaVolumeOsd;
class MediaVolumeSliderPopup;
class QHBoxLayout;
class QLabel;
class QMDKPlayer;
class QSpacerItem;
class QTimer;
class QToolButton;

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

class MediaControls : public QObject {
    Q_OBJECT
public:
    // The widgets are the viewer's children and the buttons come from its actions.
    MediaControls(MediaViewer* viewer, ViewerActionRegistry<quint8>& actions);

    void setPlayer(QMDKPlayer* player) { m_player = player; }
    // Saves the standalone volume a while after it changes, and follows the mute state.
    void followVolume();
    // The standalone viewer's on-screen volume, over the pages.
    void initVolumeOsd(QWidget* pages);
    void build(QHBoxLayout* controlLayout);

    // What the controls show as the player plays, pauses and stops.
    void showPlaying();
    void showPaused();
    void showStopped();
    void hideAll();
    // Without a timeline the controls give their room to the spacer.
    void stretchSpacer();
    void updateDPR(double dpr);
    void updateTheme();
    void hideVolumePopup();
    void logState(const char* name) const;

    void saveStandaloneVolume();
    void showVolumeOsd();
    QString muteStateText() const;
    QString formatTimeLabel() const;
    void updateSpeedLabel();
    void updateSliderPos();
    void applyPendingSeek();

    MediaSlider* slider() const { return m_slider; }
    QToolButton* timeLabel() const { return m_timeDisplay.label; }
    QToolButton* playButton() const { return m_playButton; }
    QToolButton* speedButton() const { return m_speedButton; }
    QToolButton* volumeButton() const { return m_volumeButton; }
    QLabel* noTimelineLabel() const { return m_noTimelineLabel; }
    QSpacerItem* controlSpacer() const { return m_controlSpacer; }
    const SliderSeekState& sliderSeek() const { return m_sliderSeek; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initSlider();
    void initSpeed();
    void initTimeLabel();
    void initRefreshTimer();
    void initVolumeControls(QHBoxLayout* controlLayout);
    void initMuteButton(QHBoxLayout* controlLayout);
    void enterNoTimelineMode(qint64 durationMs);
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
    bool isMainWnd() const;

    MediaViewer* m_viewer;
    ViewerActionRegistry<quint8>& m_actions;
    QMDKPlayer* m_player = nullptr;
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
    QWidget* m_pages = nullptr;
    QTimer* m_volumeSaveTimer = nullptr;
    bool m_volumeDirty = false;
    SliderSeekState m_sliderSeek;
};
