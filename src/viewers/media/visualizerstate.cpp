/*
 * Turns raw sample bytes into floats and floats into band levels. The free functions decode one
 * channel at a time, while VisualizerState carries the samples through push(), analyse() and
 * publish() on the caller's thread, and read() fetches the result from another. Ring positions and
 * FFT buffers are plain members of the pushing side, so neither push() nor reset() may overlap
 * another push().
 */
#include "viewers/media/visualizerstate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glim_media {

int bytesPerSample(SampleKind kind)
{
    switch (kind) {
    case SampleKind::U8:
        return 1;
    case SampleKind::S16:
        return 2;
    case SampleKind::S32:
    case SampleKind::F32:
        return 4;
    case SampleKind::F64:
        return 8;
    }
    return 4;
}

// The numbers come in pairs per sample type, and the even one of each pair is planar, as
// isPlanarFormat() tells. Other numbers give no kind.
std::optional<SampleKind> toSampleKind(int f)
{
    switch (f) {
    case 1:
    case 2:
        return SampleKind::U8;
    case 3:
    case 4:
        return SampleKind::S16;
    case 5:
    case 6:
        return SampleKind::S32;
    case 7:
    case 8:
        return SampleKind::F32;
    case 9:
    case 10:
        return SampleKind::F64;
    default:
        return std::nullopt;
    }
}

bool isPlanarFormat(int f)
{
    return f == 2 || f == 4 || f == 6 || f == 8 || f == 10;
}

// memcpy reads the value without requiring p to be aligned. Unsigned bytes are centred on 128, so
// 0 becomes -1 and 255 about 0.992.
float sampleToFloat(const uint8_t* p, SampleKind kind)
{
    switch (kind) {
    case SampleKind::U8:
        return (float(*p) - 128.0f) / 128.0f;
    case SampleKind::S16: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return float(v) / 32768.0f;
    }
    case SampleKind::S32: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return float(double(v) / 2147483648.0);
    }
    case SampleKind::F64: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return float(v);
    }
    case SampleKind::F32:
    default: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

// strideBytes and offsetBytes count bytes, dstStride counts floats. For the right channel of
// interleaved 16-bit stereo, with stride 4 and offset 2, frame 3 is read at byte 14.
void convertChannel(const uint8_t* data, SampleKind kind, int strideBytes, int offsetBytes, int frames, int dstStride,
                    float* dst)
{
    if (!data || !dst || frames <= 0)
        return;
    const uint8_t* p = data + offsetBytes;
    for (int i = 0; i < frames; ++i) {
        float v = sampleToFloat(p + size_t(i) * size_t(strideBytes), kind);
        // NaN would pass through std::clamp() and spoil every FFT window it falls into, so
        // non-finite samples become silence.
        if (!std::isfinite(v))
            v = 0.0f;
        dst[size_t(i) * size_t(dstStride)] = std::clamp(v, -1.0f, 1.0f);
    }
}

VisualizerState::VisualizerState()
{
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < kFftSize; ++i)
        m_window[i] = float(0.5 - 0.5 * std::cos(2.0 * pi * i / double(kFftSize - 1)));
    // Half a turn of factors is enough, because k * step in the butterflies stays below kFftSize /
    // 2.
    for (int j = 0; j < kFftSize / 2; ++j) {
        m_cos[j] = float(std::cos(-2.0 * pi * j / double(kFftSize)));
        m_sin[j] = float(std::sin(-2.0 * pi * j / double(kFftSize)));
    }
}

void VisualizerState::push(const float* samples, int channels, int frames, int sampleRate)
{
    if (!samples || channels <= 0 || frames <= 0 || sampleRate <= 0)
        return;
    m_pushCount.fetch_add(1, std::memory_order_relaxed);
    const float scale = 1.0f / float(channels);
    for (int f = 0; f < frames; ++f) {
        const float* frame = samples + size_t(f) * size_t(channels);
        float x;
        if (channels == 1) {
            x = frame[0];
        } else {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += frame[c];
            x = sum * scale;
        }
        m_ring[m_writePos] = x;
        m_writePos = (m_writePos + 1) & kRingMask;
        // A full ring drops its oldest sample. analyse() leaves fewer than 1024 behind, so this
        // takes a single push of more than 7169 frames.
        if (m_count > uint32_t(kRingSize - 1))
            m_readPos = (m_readPos + 1) & kRingMask;
        else
            ++m_count;
    }
    analyse(sampleRate);
}

// Spaces the band edges by equal ratios. At 48000 Hz a bin is 46.875 Hz wide and band 0 spans 40
// to about 43.9 Hz, less than a bin, so it is interpolated around its centre, clamped here to bin
// 1. Bin 0, the constant offset, is left out.
void VisualizerState::layoutBands(int rate)
{
    m_layoutRate = rate;
    const float top = std::min(16000.0f, float(rate) * 0.5f);
    const float ratio = top / 40.0f;
    const float binHz = float(rate) / float(kFftSize);
    for (int i = 0; i < kBands; ++i) {
        const float f0 = 40.0f * std::pow(ratio, float(i) / float(kBands));
        const float f1 = 40.0f * std::pow(ratio, float(i + 1) / float(kBands));
        const int lo = std::clamp(int(std::lround(f0 / binHz)), 1, 511);
        const int hi = std::clamp(int(std::lround(f1 / binHz)), lo, 511);
        m_bandLo[i] = lo;
        m_bandHi[i] = hi;
        m_bandCentre[i] = std::clamp(std::sqrt(f0 * f1) / binHz, 1.0f, 511.0f);
        m_bandInterpolate[i] = binHz > f1 - f0 ? 1 : 0;
        // Lifts the higher bands evenly from 0 dB at band 0 to 9 dB at band 63.
        m_bandTilt[i] = float(i) / 63.0f * 9.0f;
    }
}

void VisualizerState::analyse(int rate)
{
    if (rate != m_layoutRate)
        layoutBands(rate);
    // Windows overlap by half. With 2048 samples waiting, the count falls to 1536, 1024 and 512,
    // so three windows are analysed and 512 samples stay for the next push.
    while (m_count >= uint32_t(kFftSize)) {
        for (int i = 0; i < kFftSize; ++i) {
            m_re[i] = m_ring[(m_readPos + uint32_t(i)) & kRingMask] * m_window[i];
            m_im[i] = 0.0f;
        }
        m_readPos = (m_readPos + kHop) & kRingMask;
        m_count -= kHop;

        // Bit reversal.
        for (int i = 1, j = 0; i < kFftSize; ++i) {
            int bit = kFftSize >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            // Each pair turns up twice in the loop; swapping only when i < j keeps the second
            // visit from undoing the first.
            if (i < j) {
                std::swap(m_re[i], m_re[j]);
                std::swap(m_im[i], m_im[j]);
            }
        }
        // Butterflies over blocks of doubling length; step picks the matching factors from the one
        // table, 512 apart for length 2 and adjacent for the last pass.
        for (int len = 2; len <= kFftSize; len <<= 1) {
            const int half = len >> 1;
            const int step = kFftSize / len;
            for (int start = 0; start < kFftSize; start += len) {
                for (int k = 0; k < half; ++k) {
                    const float wr = m_cos[k * step];
                    const float wi = m_sin[k * step];
                    const int e = start + k;
                    const int o = e + half;
                    const float tr = m_re[o] * wr - m_im[o] * wi;
                    const float ti = m_re[o] * wi + m_im[o] * wr;
                    m_re[o] = m_re[e] - tr;
                    m_im[o] = m_im[e] - ti;
                    m_re[e] += tr;
                    m_im[e] += ti;
                }
            }
        }

        // The Hann window halves the sum, so a full-scale sine gives about 256 in its bin;
        // dividing by that makes it 0 dB.
        auto mag = [this](int k) { return std::sqrt(m_re[k] * m_re[k] + m_im[k] * m_im[k]); };
        float peak = 0.0f;
        for (int i = 0; i < kBands; ++i) {
            float m;
            if (m_bandInterpolate[i]) {
                // Stops at 510 so that bin k + 1 still exists.
                const int k = std::clamp(int(std::floor(m_bandCentre[i])), 1, 510);
                const float f = m_bandCentre[i] - float(k);
                m = ((1.0f - f) * mag(k) + f * mag(k + 1)) / 256.0f;
            } else {
                m = 0.0f;
                for (int j = m_bandLo[i]; j <= m_bandHi[i]; ++j)
                    m = std::max(m, mag(j) / 256.0f);
            }
            // The small addend keeps the logarithm finite in silence. The range of -60 to 0 dB
            // maps to 0 to 1, so -30 dB gives 0.5.
            const float dB = 20.0f * std::log10(m + 1e-6f);
            const float level = std::clamp((dB + 60.0f) / 60.0f, 0.0f, 1.0f);
            // The peak is taken before the tilt, so lifting the high bands can't make faint noise
            // count as audible.
            peak = std::max(peak, level);
            m_bands[i] = std::clamp((dB + m_bandTilt[i] + 60.0f) / 60.0f, 0.0f, 1.0f);
        }
        const bool audible = peak > 0.002f;
        const bool wasAudible = m_audioActive.exchange(audible, std::memory_order_relaxed);
        // Fires on the change from silent to audible, on the pushing thread and with the lock
        // held, so the callback must not call setOnAudioActive(). clearAudioActive() arms it
        // again.
        if (audible && !wasAudible) {
            std::lock_guard<std::mutex> lock(m_callbackLock);
            if (m_onAudioActive)
                m_onAudioActive();
        }
        publish(m_bands.data());
    }
}

// An odd sequence number marks a copy in progress. Single writer only: the number is loaded and
// stored, not incremented atomically. The fence keeps the odd number ahead of the data, and the
// last store releases the finished bands.
void VisualizerState::publish(const float* bands)
{
    const uint32_t s = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(m_published.data(), bands, sizeof(float) * kBands);
    m_sequence.store(s + 2, std::memory_order_release);
    m_hasSpectrum.store(true, std::memory_order_release);
}

// Accepts a copy only if the number was even and unchanged around it. After eight failed tries it
// returns false, and out may hold a mix of two spectra, so callers must ignore it then.
bool VisualizerState::read(float out[kBands]) const
{
    if (!m_hasSpectrum.load(std::memory_order_acquire))
        return false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint32_t s = m_sequence.load(std::memory_order_acquire);
        if (s & 1u)
            continue;
        std::memcpy(out, m_published.data(), sizeof(float) * kBands);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) == s)
            return true;
    }
    return false;
}

// The published bands and the sequence number stay; clearing m_hasSpectrum is what hides the old
// spectrum from read().
void VisualizerState::reset()
{
    m_count = 0;
    m_readPos = 0;
    m_writePos = 0;
    m_pushCount.store(0, std::memory_order_relaxed);
    m_audioActive.store(false, std::memory_order_relaxed);
    m_hasSpectrum.store(false, std::memory_order_release);
}

// Takes the lock the callback runs under, so once this returns the former callback is neither
// running nor called again. An empty function turns the notice off.
void VisualizerState::setOnAudioActive(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_onAudioActive = std::move(callback);
}

} // namespace glim_media
