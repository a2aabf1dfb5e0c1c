/*
 * Animates the bars of a spectrum display: values read from the shared state become targets,
 * levels run after them, and peak markers linger above the levels before falling. A frame goes
 * from updateTargets through smoothLevels to differsFromPainted, which tells whether a repaint
 * would show anything new; markPainted then records what was drawn. The per-band lists run in
 * parallel and share the length m_bandCount, which setBandCount keeps true.
 */
#include "viewers/media/spectrumbands.h"

#include "viewers/media/visualizerstate.h"

#include <algorithm>
#include <cmath>

// A level that reaches the peak lifts it and starts a hold of 0.2 s; afterwards the peak falls
// ever faster until it meets the level. The caller keeps hold and velocity for each band between
// calls.
float fallPeak(float level, float peak, float& hold, float& velocity, float dt)
{
    if (level >= peak) {
        hold = 0.2f;
        velocity = 0.0f;
        return level;
    }
    float t = dt;
    if (hold > 0.0f) {
        if (hold > dt) {
            hold -= dt;
            return peak;
        }
        // Only the part of the step beyond the hold counts as falling: hold 0.01 and dt 0.03 leave
        // t = 0.02, so a resting peak gains velocity 0.05 and drops by 0.001.
        t = dt - hold;
        hold = 0.0f;
    }
    velocity += 2.5f * t;
    peak -= velocity * t;
    if (level >= peak) {
        peak = level;
        velocity = 0.0f;
    }
    return std::max(0.0f, peak);
}

void SpectrumBands::setBandCount(int width)
{
    // One band per 6 pixels, at least 16, but never more than one per 3 pixels once the width
    // reaches 3: width 600 gives 100, width 60 gives 16, width 30 gives 10. The inner max keeps
    // the clamp's bounds in order for widths below 3.
    const int n = width <= 0 ? 0 : std::clamp(std::max(16, width / 6), 1, std::max(1, width / 3));
    if (n == m_bandCount)
        return;
    const QList<float> oldLevels = m_levels;
    const QList<float> oldTargets = m_targets;
    const QList<float> oldPeaks = m_peaks;
    const int m = m_bandCount;
    m_bandCount = n;
    for (QList<float>* l :
         {&m_levels, &m_paintedLevels, &m_targets, &m_peaks, &m_paintedPeaks, &m_peakHolds, &m_peakVelocities})
        l->resize(n);
    if (m < 1 || n < 1) {
        for (QList<float>* l :
             {&m_levels, &m_paintedLevels, &m_targets, &m_peaks, &m_paintedPeaks, &m_peakHolds, &m_peakVelocities})
            l->fill(0.0f);
        return;
    }
    for (int e = 0; e < n; ++e) {
        // First and last bands map onto the old first and last: going from 16 to 31 bands, e = 1
        // lands at x = 0.5 and takes half each of old bands 0 and 1.
        const float t = n < 2 ? 0.0f : float(e) / float(n - 1);
        const float x = t * float(m - 1);
        const int i0 = std::clamp(int(x), 0, m - 1);
        const int i1 = std::min(i0 + 1, m - 1);
        const float f = x - float(i0);
        auto mix = [&](const QList<float>& l) { return l[i0] * (1 - f) + l[i1] * f; };
        m_levels[e] = m_paintedLevels[e] = mix(oldLevels);
        m_targets[e] = mix(oldTargets);
        m_peaks[e] = m_paintedPeaks[e] = mix(oldPeaks);
        m_peakHolds[e] = 0.0f;
        m_peakVelocities[e] = 0.0f;
    }
}

void SpectrumBands::setLevelsForTest(const QList<float>& levels, const QList<float>& peaks)
{
    for (int i = 0; i < m_bandCount && i < levels.size(); ++i)
        m_levels[i] = m_paintedLevels[i] = levels[i];
    for (int i = 0; i < m_bandCount && i < peaks.size(); ++i)
        m_peaks[i] = m_paintedPeaks[i] = peaks[i];
}

bool SpectrumBands::trackStall(qint64 pushCount, double dt)
{
    // With dt 0.1, the fifth call in a row without a new push brings the sum to about 0.5 and
    // reports a stall.
    if (pushCount == m_lastPushCount) {
        m_stallSeconds += dt;
        return m_stallSeconds > 0.45;
    }
    m_stallSeconds = 0;
    m_lastPushCount = pushCount;
    return false;
}

void SpectrumBands::resetStall()
{
    m_stallSeconds = 0;
    // Differs from any non-negative count, so the next trackStall call starts afresh.
    m_lastPushCount = -1;
}

bool SpectrumBands::isQuiet() const
{
    // Targets count too, so a sound that has just begun is not taken for quiet while the levels
    // are still low.
    for (int i = 0; i < m_bandCount; ++i)
        if (m_levels[i] > 0.0015f || m_peaks[i] > 0.0015f || m_targets[i] > 0.0015f)
            return false;
    return true;
}

void SpectrumBands::updateTargets(const glim_media::VisualizerState* state, bool live)
{
    if (m_bandCount < 1)
        return;
    if (!live || !state) {
        m_targets.fill(0.0f);
        return;
    }
    float bands[glim_media::VisualizerState::kBands];
    // If read gives nothing although a spectrum exists, the previous targets stay and the bars do
    // not collapse.
    if (state->read(bands)) {
        const float step = 63.0f / float(std::max(1, m_bandCount - 1));
        for (int i = 0; i < m_bandCount; ++i) {
            const float b = float(i) * step;
            const int i0 = int(b);
            const int i1 = std::min(63, i0 + 1);
            const float f = b - float(i0);
            m_targets[i] = bands[i0] * (1 - f) + bands[i1] * f;
        }
    } else if (!state->hasSpectrum()) {
        m_targets.fill(0.0f);
    }
}

void SpectrumBands::smoothLevels(double dt)
{
    const float fdt = float(dt);
    // Rising has a time constant of 0.05 s and falling 0.3 s: a step of 0.05 s closes about 63 %
    // of the gap upwards but 15 % downwards. The exponential keeps the speed independent of the
    // frame rate.
    const float ka = 1.0f - std::exp(-fdt / 0.05f);
    const float kr = 1.0f - std::exp(-fdt / 0.3f);
    for (int i = 0; i < m_bandCount; ++i) {
        float& level = m_levels[i];
        const float target = m_targets[i];
        level += (target - level) * (target > level ? ka : kr);
        if (level < 0.0005f && target <= 0.0f)
            level = 0.0f;
        m_peaks[i] = fallPeak(level, m_peaks[i], m_peakHolds[i], m_peakVelocities[i], fdt);
    }
}

bool SpectrumBands::differsFromPainted(float scale) const
{
    // Compared in rounded units of scale: at scale 100, levels 0.502 and 0.504 both give 50 and
    // need no repaint.
    for (int i = 0; i < m_bandCount; ++i)
        if (qRound(m_paintedLevels[i] * scale) != qRound(m_levels[i] * scale) ||
            qRound(m_paintedPeaks[i] * scale) != qRound(m_peaks[i] * scale))
            return true;
    return false;
}

void SpectrumBands::markPainted()
{
    m_paintedLevels = m_levels;
    m_paintedPeaks = m_peaks;
}

void SpectrumBands::clear()
{
    // Holds and velocities can stay: the next level at or above the zeroed peak makes fallPeak set
    // both again.
    for (QList<float>* l : {&m_levels, &m_paintedLevels, &m_peaks, &m_paintedPeaks, &m_targets})
        l->fill(0.0f);
}
