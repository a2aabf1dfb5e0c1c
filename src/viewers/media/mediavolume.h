#pragma once
// The volume and mute model of one player. The kit's volume follows sigPlayerVolumeChanged (0 while muted), which is
// always emitted before any display is told through sigVolumeChanged or sigMuteChanged.

#include <QObject>

float volumeStepFromWheel(int delta);

class MediaVolume : public QObject {
    Q_OBJECT
public:
    explicit MediaVolume(QObject* parent = nullptr);
    MediaVolume(float volume, bool muted, QObject* parent);
    ~MediaVolume() override;

    void setVolume(float volume);
    float volume() const { return m_volume; }
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }
    float playerVolume() const { return m_muted ? 0.0f : m_volume; }

signals:
    void sigVolumeChanged(float volume);
    void sigMuteChanged(bool muted);
    void sigPlayerVolumeChanged(float player_volume);

private:
    float m_volume = 0.8f;
    bool m_muted = false;
};
