/*
 * Pushes generated samples into VisualizerState and checks the 64 bands, the counters and the band
 * layout it reports. A push mixes the channels to mono and analyses windows of 1024 samples that
 * advance by 512, keeping the rest for the next push; read() returns false until one window has
 * been analysed. The band layout depends on the sample rate and is built by a push, so tests push
 * before they ask for it. The later tests cover the conversion of raw kit samples to floats, which
 * comes before a push.
 */
#include "support/testsupport.h"
#include "viewers/media/visualizerstate.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace glim_media;

namespace {

// Interleaved, with the same value in every channel. Each call starts at phase 0, so two results
// pushed in a row don't join into one smooth tone.
std::vector<float> sine(double freq, int rate, int frames, int channels = 1, float amplitude = 1.0f)
{
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * size_t(channels) + size_t(c)] = amplitude * float(std::sin(2 * M_PI * freq * i / rate));
    return out;
}

// Analysis frames run so far: each publication adds 2 to the sequence.
int framesRun(const VisualizerState& s)
{
    return int(s.sequence() / 2);
}

// Finds the band whose centre is nearest to a frequency, measured in FFT bins of rate / 1024 Hz.
// At 48000 a bin is 46.875 Hz wide, so 1000 Hz lies at bin 21.3. The layout must already be built
// for the same rate; on a tie the lower band wins.
int bandOf(const VisualizerState& s, double freq, int rate)
{
    const double bin = freq / (double(rate) / 1024.0);
    int best = 0;
    double bestDist = 1e9;
    for (int i = 0; i < VisualizerState::kBands; ++i) {
        const double d = std::fabs(s.bandCentre(i) - bin);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

} // namespace

class TstVisualizerState : public QObject {
    Q_OBJECT
private slots:
    void analysisFrameCounts_data()
    {
        QTest::addColumn<QList<int>>("pushes");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("retained");
        QTest::newRow("fewer than 1024") << QList<int>{1023} << 0 << 1023;
        QTest::newRow("exactly 1024") << QList<int>{1024} << 1 << 512;
        // (4096 - 1024) / 512 + 1 = 7 windows, each using up 512 samples, so 4096 - 7 * 512 = 512
        // remain.
        QTest::newRow("4096 at once") << QList<int>{4096} << 7 << 512;
        // All 10000 samples would give 18 windows. Only 8192 of them fit, which makes (8192 -
        // 1024) / 512 + 1 = 15.
        QTest::newRow("more than the ring") << QList<int>{10000} << 15 << 512;
        // Pieces are joined across pushes: 1200 samples hold one window, and 1200 - 512 = 688
        // remain.
        QTest::newRow("in small pieces") << QList<int>{300, 300, 300, 300} << 1 << 688;
    }
    void analysisFrameCounts()
    {
        QFETCH(QList<int>, pushes);
        QFETCH(int, frames);
        QFETCH(int, retained);
        VisualizerState s;
        for (int n : pushes) {
            const auto data = sine(440, 48000, n);
            s.push(data.data(), 1, n, 48000);
        }
        QCOMPARE(framesRun(s), frames);
        QCOMPARE(int(s.retained()), retained);
        // Counts calls to push(), not samples or analysed windows.
        QCOMPARE(s.pushCount(), uint64_t(pushes.size()));
        float out[64];
        QCOMPARE(s.read(out), frames > 0);
    }

    void sineLandsInItsBand_data()
    {
        QTest::addColumn<double>("freq");
        QTest::addColumn<int>("rate");
        QTest::newRow("1 kHz at 48 kHz") << 1000.0 << 48000;
        QTest::newRow("5 kHz at 44.1 kHz") << 5000.0 << 44100;
        QTest::newRow("300 Hz at 48 kHz") << 300.0 << 48000;
    }
    void sineLandsInItsBand()
    {
        QFETCH(double, freq);
        QFETCH(int, rate);
        VisualizerState s;
        const auto data = sine(freq, rate, 4096);
        s.push(data.data(), 1, 4096, rate);
        float out[64];
        QVERIFY(s.read(out));
        // Asked only after the push, since the push builds the layout for this rate.
        const int expected = bandOf(s, freq, rate);
        int loudest = 0;
        for (int i = 1; i < 64; ++i)
            if (out[i] > out[loudest])
                loudest = i;
        // A tone between two centres may peak in either one, so a neighbouring band is accepted.
        QVERIFY2(std::abs(loudest - expected) <= 1,
                 qPrintable(QStringLiteral("loudest %1, expected %2").arg(loudest).arg(expected)));
        // A full-scale sine reaches about 0 dB in its band: 1 after the tilt.
        QVERIFY2(out[loudest] > 0.95f, qPrintable(QString::number(out[loudest])));
        // Far away bands stay well below.
        const int far = expected > 32 ? 5 : 60;
        QVERIFY(out[far] < out[loudest] - 0.3f);
        QVERIFY(s.isAudioActive());
    }

    void silenceGivesZeroBands()
    {
        VisualizerState s;
        std::vector<float> zeros(2048, 0.0f);
        s.push(zeros.data(), 1, 2048, 48000);
        float out[64];
        // Silence is still analysed and published. True from read() means that there is a
        // spectrum, not that there is sound.
        QVERIFY(s.read(out));
        for (float v : out)
            QCOMPARE(v, 0.0f);
        QVERIFY(!s.isAudioActive());
    }

    void stereoIsAveraged()
    {
        // Left and right in opposite phase cancel out: silence.
        std::vector<float> data(2 * 2048);
        for (int i = 0; i < 2048; ++i) {
            const float v = float(std::sin(2 * M_PI * 1000 * i / 48000.0));
            data[2 * i] = v;
            data[2 * i + 1] = -v;
        }
        VisualizerState s;
        s.push(data.data(), 2, 2048, 48000);
        float out[64];
        QVERIFY(s.read(out));
        for (float v : out)
            QVERIFY(v < 0.05f);
    }

    // The callback marks the change from silent to audible, so a tone that goes on does not fire
    // it again.
    void audibleCallbackFiresOnEachOnset()
    {
        VisualizerState s;
        int calls = 0;
        s.setOnAudioActive([&] { ++calls; });
        const auto tone = sine(1000, 48000, 2048);
        std::vector<float> quiet(4096, 0.0f);
        s.push(tone.data(), 1, 2048, 48000);
        s.push(tone.data(), 1, 2048, 48000);
        QCOMPARE(calls, 1);
        // 512 samples of the tone are still retained, so the first window here is half tone. 4096
        // zeros are enough for later windows to hold only silence and end the active state.
        s.push(quiet.data(), 1, 4096, 48000);
        QVERIFY(!s.isAudioActive());
        s.push(tone.data(), 1, 2048, 48000);
        QCOMPARE(calls, 2);
        // Clearing the flag by hand makes the next loud push count as a new onset, without any
        // silence between.
        s.clearAudioActive();
        s.push(tone.data(), 1, 2048, 48000);
        QCOMPARE(calls, 3);
        // With an empty callback the next onset must pass quietly, and the count stays at 3.
        s.setOnAudioActive({});
        s.push(quiet.data(), 1, 4096, 48000);
        s.push(tone.data(), 1, 2048, 48000);
        QCOMPARE(calls, 3);
    }

    void resetForgetsSamplesAndSpectrum()
    {
        VisualizerState s;
        const auto tone = sine(1000, 48000, 2000);
        // 2000 samples run two windows and leave 976 behind, so there is both a spectrum and a
        // remainder for reset() to forget.
        s.push(tone.data(), 1, 2000, 48000);
        s.reset();
        float out[64];
        QVERIFY(!s.read(out));
        QCOMPARE(s.pushCount(), uint64_t(0));
        QCOMPARE(int(s.retained()), 0);
        QVERIFY(!s.isAudioActive());
    }

    void bandLayout_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("lowBandsInterpolate");
        QTest::newRow("8000") << 8000 << true;
        QTest::newRow("44100") << 44100 << true;
        QTest::newRow("48000") << 48000 << true;
        QTest::newRow("192000") << 192000 << true;
    }
    void bandLayout()
    {
        QFETCH(int, rate);
        QFETCH(bool, lowBandsInterpolate);
        VisualizerState s;
        const auto data = sine(100, rate, 1024);
        s.push(data.data(), 1, 1024, rate);
        QCOMPARE(s.layoutRate(), rate);
        QCOMPARE(s.bandInterpolates(0), lowBandsInterpolate);
        for (int i = 0; i < 64; ++i) {
            // Bands use bins 1 to 511 only, which leaves out the constant part in bin 0. A band
            // may consist of a single bin, so both ends can be equal.
            QVERIFY(s.bandLo(i) >= 1 && s.bandLo(i) <= 511);
            QVERIFY(s.bandHi(i) >= s.bandLo(i) && s.bandHi(i) <= 511);
            QVERIFY(s.bandCentre(i) >= 1 && s.bandCentre(i) <= 511);
        }
        // The last band ends at 16 kHz, or half the rate when that is lower.
        const double top = std::min(16000.0, rate * 0.5);
        // Compared in bins with a tolerance of one. At 8000 the top is 4000 / 7.8125 = 512, one
        // above the highest bin allowed; at 192000 it is 16000 / 187.5 = 85.3.
        QVERIFY(std::fabs(s.bandHi(63) - top / (rate / 1024.0)) <= 1.0);
    }

    void rateChangeRebuildsLayout()
    {
        VisualizerState s;
        const auto a = sine(1000, 48000, 600);
        s.push(a.data(), 1, 600, 48000);
        QCOMPARE(s.layoutRate(), 48000);
        const int hi48 = s.bandHi(63);
        s.push(a.data(), 1, 600, 8000);
        QCOMPARE(s.layoutRate(), 8000);
        QVERIFY(s.bandHi(63) != hi48);
        // Neither push reaches 1024 samples alone, so one window shows that the first 600 are kept
        // when the rate changes.
        QCOMPARE(framesRun(s), 1);
    }

    void badInputIsIgnored()
    {
        VisualizerState s;
        float one = 0.5f;
        // Null data, no channels, no frames and a rate of 0 are each turned away before the push
        // is counted.
        s.push(nullptr, 1, 100, 48000);
        s.push(&one, 0, 1, 48000);
        s.push(&one, 1, 0, 48000);
        s.push(&one, 1, 1, 0);
        QCOMPARE(s.pushCount(), uint64_t(0));
    }

    // Formats 1 to 10 come in pairs of the same kind, interleaved first and planar second: 7 and 8
    // both give kind 3. A kind of -1 means that no conversion exists.
    void sampleConversion_data()
    {
        QTest::addColumn<int>("kitFormat");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("planar");
        QTest::newRow("0 unknown") << 0 << -1 << false;
        QTest::newRow("1 u8") << 1 << 0 << false;
        QTest::newRow("2 u8p") << 2 << 0 << true;
        QTest::newRow("3 s16") << 3 << 1 << false;
        QTest::newRow("4 s16p") << 4 << 1 << true;
        QTest::newRow("5 s32") << 5 << 2 << false;
        QTest::newRow("6 s32p") << 6 << 2 << true;
        QTest::newRow("7 f32") << 7 << 3 << false;
        QTest::newRow("8 f32p") << 8 << 3 << true;
        QTest::newRow("9 f64") << 9 << 4 << false;
        QTest::newRow("10 f64p") << 10 << 4 << true;
        QTest::newRow("11 unknown") << 11 << -1 << false;
    }
    void sampleConversion()
    {
        QFETCH(int, kitFormat);
        QFETCH(int, kind);
        QFETCH(bool, planar);
        const auto k = toSampleKind(kitFormat);
        QCOMPARE(k.has_value(), kind >= 0);
        if (k)
            QCOMPARE(int(*k), kind);
        QCOMPARE(isPlanarFormat(kitFormat), planar);
    }

    void convertChannelScalesClampsAndZeroesNonFinite()
    {
        const float in[] = {0.5f, std::numeric_limits<float>::quiet_NaN(), 3.0f,
                            -std::numeric_limits<float>::infinity(), -2.0f};
        // Filled with 9 so that a slot the conversion skips would show up.
        float out[5] = {9, 9, 9, 9, 9};
        // After the kind come the stride in bytes, the start offset, the sample count and the step
        // between output slots. Values beyond 1 are clamped, but NaN and infinity become 0, so
        // minus infinity does not end up as -1.
        convertChannel(reinterpret_cast<const uint8_t*>(in), SampleKind::F32, 4, 0, 5, 1, out);
        QCOMPARE(out[0], 0.5f);
        QCOMPARE(out[1], 0.0f);
        QCOMPARE(out[2], 1.0f);
        QCOMPARE(out[3], 0.0f);
        QCOMPARE(out[4], -1.0f);

        const int16_t s16[] = {-32768, 16384, 0, 0};
        float two[2];
        // Every other sample (stride 4 bytes), written to every second slot.
        float dst[4] = {7, 7, 7, 7};
        convertChannel(reinterpret_cast<const uint8_t*>(s16), SampleKind::S16, 4, 0, 2, 2, dst);
        QCOMPARE(dst[0], -1.0f);
        // The slots between belong to another channel and must stay untouched.
        QCOMPARE(dst[1], 7.0f);
        QCOMPARE(dst[2], 0.0f);
        const uint8_t u8[] = {0, 128, 255};
        // Starts one byte in, so the leading 0 is skipped. Unsigned bytes are centred on 128: 128
        // gives 0 and 255 gives 127 / 128.
        convertChannel(u8, SampleKind::U8, 1, 1, 2, 1, two);
        QCOMPARE(two[0], 0.0f);
        QCOMPARE(two[1], 127.0f / 128.0f);
        const double f64[] = {0.25};
        QCOMPARE(sampleToFloat(reinterpret_cast<const uint8_t*>(f64), SampleKind::F64), 0.25f);
        // Written as a subtraction because 2147483648 does not fit an int literal.
        const int32_t s32[] = {-2147483647 - 1};
        QCOMPARE(sampleToFloat(reinterpret_cast<const uint8_t*>(s32), SampleKind::S32), -1.0f);
        convertChannel(nullptr, SampleKind::F32, 4, 0, 5, 1, out); // harmless
    }

    void nanInputGivesSilence()
    {
        std::vector<float> raw(2048, std::numeric_limits<float>::quiet_NaN());
        std::vector<float> clean(2048);
        // The conversion turns each NaN into 0 before the analysis sees it. A single NaN in a
        // window would otherwise spread to all bins of its transform.
        convertChannel(reinterpret_cast<const uint8_t*>(raw.data()), SampleKind::F32, 4, 0, 2048, 1, clean.data());
        VisualizerState s;
        s.push(clean.data(), 1, 2048, 48000);
        float out[64];
        QVERIFY(s.read(out));
        for (float v : out)
            QVERIFY(std::isfinite(v) && v == 0.0f);
    }
};

GLIM_TEST_CLASS(TstVisualizerState)
#include "tst_visualizerstate.moc"
