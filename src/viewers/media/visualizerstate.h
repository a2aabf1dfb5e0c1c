#pragma once
// The spectrum of what plays: the kit's audio thread pushes decoded samples, which are mixed to mono, kept in a ring
// of 8192, analysed by a Hann-windowed 1024-point FFT every 512 new samples and reduced to 64 log-spaced bands
// (40 Hz to 16 kHz or half the rate). Bands are published through a sequence lock: one writer, lock-free readers.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace glim_media {

enum class SampleKind : uint8_t { U8 = 0, S16 = 1, S32 = 2, F32 = 3, F64 = 4 };

int bytesPerSample(SampleKind kind);
std::optional<SampleKind> toSampleKind(int kitFormat);
bool isPlanarFormat(int kitFormat);
float sampleToFloat(const uint8_t* p, SampleKind kind);
void convertChannel(const uint8_t* data, SampleKind kind, int strideBytes, int offsetBytes, int frames, int dstStride,
                    float* dst);

class VisualizerState {
public:
    static constexpr int kRingSize = 8192;
    static constexpr uint32_t kRingMask = 0x1fff;
    static constexpr int kFftSize = 1024;
    static constexpr int kHop = 512;
    static constexpr int kBands = 64;

    VisualizerState();

    void push(const float* samples, int channels, int frames, int sampleRate);
    bool read(float out[kBands]) const;
    void reset();
    void setOnAudioActive(std::function<void()> callback);

    uint64_t pushCount() const { return m_pushCount.load(std::memory_order_relaxed); }
    bool isAudioActive() const { return m_audioActive.load(std::memory_order_relaxed); }
    bool hasSpectrum() const { return m_hasSpectrum.load(std::memory_order_acquire); }
    void clearAudioActive() { m_audioActive.store(false, std::memory_order_relaxed); }

    // Band layout, for tests and the benchmark.
    int bandLo(int i) const { return m_bandLo[i]; }
    int bandHi(int i) const { return m_bandHi[i]; }
    float bandCentre(int i) const { return m_bandCentre[i]; }
    bool bandInterpolates(int i) const { return m_bandInterpolate[i] != 0; }
    int layoutRate() const { return m_layoutRate; }
    uint32_t retained() const { return m_count; }
    uint32_t sequence() const { return m_sequence.load(std::memory_order_relaxed); }

private:
    void analyse(int sampleRate);
    void layoutBands(int sampleRate);
    void publish(const float* bands);

    std::array<float, kRingSize> m_ring{};
    uint32_t m_readPos = 0;
    uint32_t m_writePos = 0;
    uint32_t m_count = 0;
    std::array<float, kFftSize> m_window{};
    std::array<float, kFftSize> m_re{};
    std::array<float, kFftSize> m_im{};
    std::array<float, kFftSize / 2> m_cos{};
    std::array<float, kFftSize / 2> m_sin{};
    std::array<int, kBands> m_bandLo{};
    std::array<int, kBands> m_bandHi{};
    std::array<float, kBands> m_bandCentre{};
    std::array<float, kBands> m_bandTilt{};
    std::array<uint8_t, kBands> m_bandInterpolate{};
    std::array<float, kBands> m_bands{};
    int m_layoutRate = 0;
    std::array<float, kBands> m_published{};
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<bool> m_hasSpectrum{false};
    std::atomic<bool> m_audioActive{false};
    std::atomic<uint64_t> m_pushCount{0};
    std::mutex m_callbackLock;
    std::function<void()> m_onAudioActive;
};

} // namespace glim_media
