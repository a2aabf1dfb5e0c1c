#pragma once
// The spectrum's band model: a level, a target and a falling peak per band, resampled when the band count changes,
// and the copies last painted, so that a tick repaints only when a bar moved by a device pixel.

#include <QList>
#include <QtGlobal>

namespace glim_media {
class VisualizerState;
}

// The cap of a band after dt seconds; hold and velocity are updated in place.
float fallPeak(float level, float peak, float& hold, float& velocity, float dt);

class SpectrumBands {
public:
    int bandCount() const { return m_bandCount; }
    const QList<float>& levels() const { return m_levels; }
    const QList<float>& peaks() const { return m_peaks; }
    const QList<float>& targets() const { return m_targets; }
    // The count for a visualiser this wide; the old levels are resampled so the shape survives a resize.
    void setBandCount(int width);
    // True once the state has pushed nothing new for a while; dt is the time since the last call.
    bool trackStall(qint64 pushCount, double dt);
    void resetStall();
    // Not live (paused, muted, stalled) or no state: the targets drop to zero and the bars fall.
    void updateTargets(const glim_media::VisualizerState* state, bool live);
    void smoothLevels(double dt);
    bool isQuiet() const;
    // Whether a bar or a cap moved by a unit of scale since markPainted().
    bool differsFromPainted(float scale) const;
    void markPainted();
    void clear();
    void setLevelsForTest(const QList<float>& levels, const QList<float>& peaks);

private:
    qint64 m_lastPushCount = -1;
    double m_stallSeconds = 0;
    QList<float> m_levels;
    QList<float> m_paintedLevels;
    QList<float> m_targets;
    QList<float> m_peaks;
    QList<float> m_paintedPeaks;
    QList<float> m_peakHolds;
    QList<float> m_peakVelocities;
    int m_bandCount = 0;
};
