// Picture decoding on generated inputs: the preview and full passes of the picture reader on a 24 MP JPEG, with
// djpeg decoding the same file in the same run for reference, and one 800 x 600 frame of each animation player.
//
// The inputs are written at start into a private folder under $GLIM_BENCH_DIR or the temporary folder.
//
// For timing whole processes against djpeg: "bench_picture --write-jpeg PATH" writes the 24 MP JPEG and ends;
// "bench_picture --decode PATH" decodes it once at full size through the picture reader and ends (exit code 0 when
// the picture came out whole); "--decode-qt PATH" does the same through Qt's own JPEG reader.

#include "benchstats.h"
#include "tests/picture/picturefixtures.h"
#include "viewers/picture/gif/apngplayer.h"
#include "viewers/picture/gif/gifdecoder.h"
#include "viewers/picture/gif/webpplayer.h"
#include "viewers/picture/raster/imgreader.h"
#include "viewers/picture/raster/jpegdecoder.h"
#include "viewers/picture/picturelog.h"
#include "utilities/sharedreadfile.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
QString g_jpeg;
QString g_png;
QByteArray g_gif;
QByteArray g_webp;
QByteArray g_apng;

// A photo-like 6000 x 4000 picture: smooth gradients with fine noise, so the JPEG is not trivially small.
QImage photo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.generate() & 15);
            line[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x ^ y) & 63) + n * 4);
        }
    }
    return img;
}

QImage noiseFrame(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x + seed * 9) & 255, (y + (rng.generate() & 31)) & 255, seed * 30 & 255);
    }
    return img;
}

bool setUp()
{
    const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
    g_dir = std::make_unique<QTemporaryDir>(base + "/glim-bench-picture-XXXXXX");
    if (!g_dir->isValid())
        return false;
    g_jpeg = picfix::writeFile(g_dir->path(), "photo24mp.jpg", picfix::encode(photo(6000, 4000), "jpg", 90));
    g_png = qEnvironmentVariable("GLIM_BENCH_PNG");
    if (g_png.isEmpty())
        g_png = picfix::writeFile(g_dir->path(), "photo12mp.png", picfix::encode(photo(4000, 3000), "png"));

    QList<picfix::GifFrameSpec> frames;
    QRandomGenerator rng(3);
    for (int i = 0; i < 12; ++i) {
        picfix::GifFrameSpec f;
        f.rect = QRect(0, 0, 800, 600);
        f.pixels.resize(800 * 600);
        for (quint8& p : f.pixels)
            p = quint8(rng.generate() % 4);
        f.delayCs = 4;
        frames.append(f);
    }
    g_gif = picfix::makeGif(800, 600, frames, 0);
    // 40 frames of 800 x 600 do not fit the 64 MiB cache together, so every step decodes.
    g_webp = picfix::makeAnimatedWebp(800, 600, 40, {40}, 0, false);
    QList<picfix::ApngFrameSpec> apng;
    for (int i = 0; i < 6; ++i)
        apng.append(picfix::ApngFrameSpec(noiseFrame(800, 600, i), {}, 4, 100));
    g_apng = picfix::makeApng(QSize(800, 600), apng, 0);
    return !g_jpeg.isEmpty() && !g_gif.isEmpty() && !g_webp.isEmpty();
}

// One run of the reader; returns the milliseconds until the wanted signal.
double readerRun(quint8 style, bool full)
{
    ImgReader reader(QSize(1920, 1080));
    ImgReader::ReaderConfig c;
    c.view_style = style;
    c.max_file_size = 157286400;
    c.delete_after_run = false;
    c.load_full = false;
    reader.setConfig(c);
    QImage got;
    QObject::connect(&reader, &ImgReader::sigImageLoaded, [&](QImage img, QSize) { got = img; });
    QElapsedTimer t;
    t.start();
    reader.run(g_jpeg);
    const double ms = t.nsecsElapsed() / 1e6;
    if (got.isNull() || (full && got.width() != 6000))
        return -1;
    return ms;
}

double djpegRun()
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), g_jpeg});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

void BM_Jpeg24MP_Preview(benchmark::State& state)
{
    for (auto _ : state) {
        const double ms = readerRun(0, false);
        if (ms < 0) {
            state.SkipWithError("preview failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["target_ms"] = 300;
}

// Each repetition: the full decode, then djpeg; the median of the per-repetition ratios and their quartiles.
void BM_Jpeg24MP_FullVsDjpeg(benchmark::State& state)
{
    const bool haveDjpeg = !QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty();
    std::vector<double> full, djpeg, ratios;
    for (auto _ : state) {
        const double ms = readerRun(2, true);
        if (ms < 0) {
            state.SkipWithError("full decode failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        full.push_back(ms);
        state.PauseTiming();
        const double reference = haveDjpeg ? djpegRun() : -1;
        if (reference > 0) {
            djpeg.push_back(reference);
            ratios.push_back(ms / reference);
        }
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 1500;
    state.counters["full_ms"] = median(full);
    if (!ratios.empty()) {
        state.counters["djpeg_ms"] = median(djpeg);
        state.counters["ratio_to_djpeg"] = median(ratios);
        state.counters["ratio_q1"] = glim_bench::quantile(ratios, 0.25);
        state.counters["ratio_q3"] = glim_bench::quantile(ratios, 0.75);
    }
}

// The full pass at the stored size alone, as the viewer runs it beside its preview (and from its start): the whole
// decode on one thread (0), and in two parts at once (1), against djpeg's whole process, in pairs A B then B A.
// Counters: full_ms, djpeg_ms, ratio_to_djpeg (median of the pairs) with its quartiles.
void BM_Jpeg24MP_FullPassVsDjpeg(benchmark::State& state)
{
    const bool split = state.range(0) == 1;
    if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty()) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    auto pass = [&]() -> double {
        QElapsedTimer t;
        t.start();
        QImage out;
        QString error;
        JpegDecoder::Status status = JpegDecoder::Status::Failed;
        if (split) {
            JpegBackgroundDecode decode(g_jpeg, QSize(), glim_image::kMaxDecodePixels, nullptr);
            status = decode.take(&out, &error);
        } else {
            ReadOnlyIODevice device;
            if (device.openFile(g_jpeg))
                status = JpegDecoder::decode(&device, QSize(), glim_image::kMaxDecodePixels, &out, &error);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        return status == JpegDecoder::Status::Ok && out.width() == 6000 ? ms : -1;
    };
    std::vector<double> ours, theirs, ratios;
    int run = 0;
    for (auto _ : state) {
        double ms = -1, reference = -1;
        if (run++ % 2) {
            reference = djpegRun();
            ms = pass();
        } else {
            ms = pass();
            reference = djpegRun();
        }
        if (ms < 0 || reference < 0) {
            state.SkipWithError(ms < 0 ? "full pass failed" : "djpeg failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        ours.push_back(ms);
        theirs.push_back(reference);
        ratios.push_back(ms / reference);
    }
    state.counters["full_ms"] = median(ours);
    state.counters["djpeg_ms"] = median(theirs);
    state.counters["ratio_to_djpeg"] = median(ratios);
    state.counters["ratio_q1"] = glim_bench::quantile(ratios, 0.25);
    state.counters["ratio_q3"] = glim_bench::quantile(ratios, 0.75);
}

// A 12 MP PNG in the default style, as the viewer opens it: until the preview, and until the full picture.
void BM_Png12MP_PreviewThenFull(benchmark::State& state)
{
    std::vector<double> previews, fulls;
    for (auto _ : state) {
        ImgReader reader(QSize(1920, 1080));
        ImgReader::ReaderConfig c;
        c.max_file_size = 157286400;
        c.delete_after_run = false;
        reader.setConfig(c);
        QElapsedTimer t;
        double previewMs = -1;
        QImage full;
        QObject::connect(&reader, &ImgReader::sigImageLoaded,
                         [&](QImage, QSize) { previewMs = t.nsecsElapsed() / 1e6; });
        QObject::connect(&reader, &ImgReader::sigImageLoadedFull, [&](QImage img, bool) { full = img; });
        t.start();
        reader.run(g_png);
        const double ms = t.nsecsElapsed() / 1e6;
        if (previewMs < 0 || full.isNull()) {
            state.SkipWithError("png decode failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        previews.push_back(previewMs);
        fulls.push_back(ms);
    }
    state.counters["preview_ms"] = median(previews);
    state.counters["full_ms"] = median(fulls);
    state.counters["full_q1"] = glim_bench::quantile(fulls, 0.25);
    state.counters["full_q3"] = glim_bench::quantile(fulls, 0.75);
}

// Qt's JPEG reader alone on the same file, to tell the reader's own cost from the decoder's.
void BM_Jpeg24MP_QtReaderOnly(benchmark::State& state)
{
    for (auto _ : state) {
        QImageReader r(g_jpeg);
        QImage img = r.read();
        benchmark::DoNotOptimize(img);
    }
}

void BM_GifFrame800x600(benchmark::State& state)
{
    GifDecoder gif;
    gif.scan(g_gif);
    int i = 0;
    for (auto _ : state) {
        const QImage* canvas = nullptr;
        // The player's decode of a frame not in its cache: compose, then take a copy.
        gif.frameDecode(i, &canvas);
        QImage copy = canvas->copy();
        benchmark::DoNotOptimize(copy);
        i = (i + 1) % gif.info().frameCount;
    }
    state.counters["target_ms"] = 10;
}

template <typename Player> void playerSteps(benchmark::State& state, const QByteArray& data)
{
    Player p;
    if (!p.load(data)) {
        state.SkipWithError("load failed");
        return;
    }
    p.pause();
    for (auto _ : state)
        p.step(1);
    state.counters["target_ms"] = 10;
}

void BM_WebpFrame800x600(benchmark::State& state)
{
    playerSteps<WebpPlayer>(state, g_webp);
}

void BM_ApngFrame800x600(benchmark::State& state)
{
    playerSteps<ApngPlayer>(state, g_apng);
}

} // namespace

BENCHMARK(BM_Jpeg24MP_Preview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Jpeg24MP_FullVsDjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Jpeg24MP_FullPassVsDjpeg)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_Png12MP_PreviewThenFull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_Jpeg24MP_QtReaderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GifFrame800x600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpFrame800x600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApngFrame800x600)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && qstrcmp(argv[1], "--write-jpeg") == 0) {
        QGuiApplication app(argc, argv);
        return photo(6000, 4000).save(QString::fromLocal8Bit(argv[2]), "jpg", 90) ? 0 : 1;
    }
    if (argc == 3 && (qstrcmp(argv[1], "--decode") == 0 || qstrcmp(argv[1], "--decode-qt") == 0)) {
        QCoreApplication app(argc, argv);
        QLoggingCategory::setFilterRules(QStringLiteral("glim.*.debug=false"));
        g_jpeg = QString::fromLocal8Bit(argv[2]);
        if (qstrcmp(argv[1], "--decode-qt") == 0) {
            QImageReader r(g_jpeg);
            return r.read().width() == 6000 ? 0 : 1;
        }
        return readerRun(2, true) >= 0 ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("glim.*.debug=false"));
    if (!setUp())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
