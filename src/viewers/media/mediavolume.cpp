/*
 * Keeps one stored volume and a separate mute flag and reports changes through signals, so that
 * unmuting can restore the earlier level. The values sent to the player and to the displays differ
 * only while muted.
 */
#include "viewers/media/mediavolume.h"

#include <QtGlobal>

#include <cmath>

float volumeStepFromWheel(int delta)
{
    return float(delta) / 120.0f * 0.02f;
}

MediaVolume::MediaVolume(QObject* parent) : QObject(parent) {}

MediaVolume::MediaVolume(float volume, bool muted, QObject* parent)
    : QObject(parent), m_volume(qBound(0.0f, volume, 1.0f)), m_muted(muted)
{
}

MediaVolume::~MediaVolume() = default;

void MediaVolume::setVolume(float v)
{
    const float c = qBound(0.0f, v, 1.0f);
    // While muted the same value must still pass, because setting a volume also unmutes: muted at
    // 0.5, setVolume(0.5) makes 0.5 audible.
    if (!m_muted && std::fabs(m_volume - c) < 0.0001f)
        return;
    const bool wasMuted = m_muted;
    m_muted = false;
    m_volume = c;
    emit sigPlayerVolumeChanged(c);
    if (wasMuted)
        emit sigMuteChanged(false);
    emit sigVolumeChanged(c);
}

void MediaVolume::setMuted(bool m)
{
    if (m == m_muted)
        return;
    m_muted = m;
    if (m) {
        emit sigPlayerVolumeChanged(0.0f);
    } else {
        // Unmuting never leaves silent playback behind.
        if (m_volume <= 0.0f) {
            m_volume = 0.8f;
            emit sigVolumeChanged(0.8f);
        }
        emit sigPlayerVolumeChanged(m_volume);
    }
    emit sigMuteChanged(m);
}
