#pragma once
// The player adapter: the one object through which the media viewer drives playback. It owns one kit player, the
// mapping of the played file and the volume model; it turns the kit's callbacks (kit threads) into Qt signals, keeps
// at most one of its own kit seeks outstanding and sums the frame steps that arrive meanwhile.

#include "viewers/media/kit/mediakit.h"
#include "viewers/media/playermediainfo.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class MapReadFile;
class MediaVolume;

namespace glim_media {
class VisualizerState;
}

class MDKPlayer;

class QMDKPlayer : public QObject {
    Q_OBJECT
public:
    QMDKPlayer(const QString& logFile, double speedStep, QObject* parent = nullptr);
    ~QMDKPlayer() override;

    void setDecoders(const QList<QString>& names);
    void setMedia(const QString& path, bool mapped);
    void playFrom(qint64 ms);
    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    bool isPaused() const;
    bool isStopped() const;
    qint64 position() const;
    bool hasTimeline() const;
    bool seek(qint64 ms);
    bool isSeeking() const;
    bool stepFrames(int n);
    bool canStepFrame() const;
    int seekStepMs() const { return 10000; }
    bool seekForwardShort() { return seek(position() + 10000); }
    bool seekForwardMedium() { return seek(position() + 5000); }
    bool seekForwardLong() { return seek(position() + 15000); }
    bool seekBackwardShort() { return seek(position() - 10000); }
    bool seekBackwardMedium() { return seek(position() - 5000); }
    bool seekBackwardLong() { return seek(position() - 15000); }

    bool setSpeed(double rate);
    double speed() const { return m_speed; }
    bool speedUp() { return setSpeed(m_speed + m_speedStep); }
    bool speedDown() { return setSpeed(m_speed - m_speedStep); }
    bool resetSpeed() { return setSpeed(1.0); }
    double speedStep() const { return m_speedStep; }
    void setLoop(bool on);
    bool isLoop() const { return m_loop; }

    void setVolume(float volume);
    float volume() const;
    void adjustVolumeByWheel(int angleDelta);
    void setMuted(bool muted);
    bool isMuted() const;
    MediaVolume* volumeModel() const { return m_volume; }

    void setBackgroundColor(const QColor& color, QObject* vo = nullptr);
    void setVideoSurfaceSize(QObject* surface, int width, int height);
    void setVideoSurfaceSize(int width, int height, void* vo);
    void setRenderAPI(const glim_media::KitRenderAPI* api, void* vo);
    double renderVideo(QObject* vo = nullptr);
    bool detachRenderer(QObject* vo);
    bool destroyGLContext(QObject* vo);
    QObject* renderer() const { return m_renderer.data(); }

    // Media information, read off the user-interface thread after setMedia: empty until sigMediaInfoReady.
    bool isMediaInfoReady() const;
    PlayerMediaInfo mediaInfo() const;
    // The length the timeline spans, from the media information.
    qint64 duration() const;

    // Tracks and subtitles.
    void disableVideoTrack();
    int subtitleTrackCount() const;
    QString subtitleTrackTitle(int index) const;
    void setSubtitleTrack(int index);
    int subtitleTrack() const { return m_subtitleTrack; }
    // Starts adding a subtitle file (read off the user-interface thread, refused above the kit's size bound); the
    // outcome comes as sigExternalSubtitleAdded or sigExternalSubtitleRefused. False when the path is already added
    // or being added.
    bool addExternalSubtitle(const QString& path);
    bool hasExternalSubtitle(const QString& path) const;
    int externalSubtitleIndex(const QString& path) const;
    int externalSubtitleCount() const { return int(m_externalSubtitles.size()); }

    // Picture.
    void rotate(int degrees);
    int rotation() const { return m_rotation; }
    void capture();

    // Spectrum.
    static bool isAudioFrameSupported();
    void setAudioFrameSink(std::shared_ptr<glim_media::VisualizerState> state);
    std::shared_ptr<glim_media::VisualizerState> audioFrameSink() const { return m_visualizer; }

    glim_media::KitPlayer* kitPlayer() const;

signals:
    void sigErr();
    void sigPlaying();
    void sigPaused();
    void sigStopped();
    void sigCaptured(QImage ret);
    void sigVolumeChanged(float volume);
    void sigMuteChanged(bool muted);
    void sigSeekDone(qlonglong ret);
    void sigMediaInfoReady();
    void sigExternalSubtitleAdded(const QString& path, int track);
    void sigExternalSubtitleRefused(const QString& path, const QString& reason);

private:
    struct ExternalSubtitle {
        QString path;
        int track = -1;
    };

    bool seekFrames(int n);
    Q_INVOKABLE void processPendingSteps();
    void onSeekDone(qint64 ret);
    void onExternalSubtitle(const QString& path, int track, int result);
    glim_media::KitMediaInfo info() const;

    std::atomic<bool> m_seeking{false};
    std::atomic<bool> m_capturing{false};
    int m_rotation = 0;
    double m_speed = 1.0;
    double m_speedStep;
    bool m_loop = false;
    QPointer<QObject> m_renderer;
    QObject* m_lastRenderer = nullptr; // the bound surface's address, for its destroyed signal
    std::function<void(qint64)> m_seekDone;
    std::atomic<int> m_pendingSteps{0};
    MapReadFile* m_mappedFile;
    MDKPlayer* m_player;
    MediaVolume* m_volume;
    std::shared_ptr<glim_media::VisualizerState> m_visualizer;
    int m_subtitleTrack = -1;
    QList<ExternalSubtitle> m_externalSubtitles;
    QStringList m_pendingSubtitles;
};

class QWheelEvent;

namespace glim_media {
// The wheel over a video surface: in the standalone viewer it sets the player's volume and is taken (the vertical
// step is returned); elsewhere, or without a step or a player, it is left to the parent (0).
int volumeByWheel(QWheelEvent* event, QMDKPlayer* player);
} // namespace glim_media
