// The longest stall of the user-interface thread while a picture view zooms: a 24-megapixel photo in the raster
// view and a drawing of 4000 curves in the SVG view, zoomed in and out step by step as with the wheel. Every piece of
// work the view does on the user-interface thread (the zoom call, the repaint, each batch of queued results) is timed
// on its own; the counter max_stall_ms is the longest of them (target: 16 ms). whole_render_4x_ms is what one step
// would cost if the SVG view rendered the whole drawing on that thread.
//
// Loading: BM_SvgLoadStall hands a large drawing (circles) from the SVG worker to the view and times the view's
// loadSource on the user-interface thread (target: 50 ms); BM_JpegOnScreenVsDjpeg times a 24-megapixel JPEG from the
// start of the raster worker until the full-size picture is on screen, with djpeg on the same file in between.
// BM_SvgIconWorkerVsInProcess times the SVG worker on an icon (the render helper parses it and renders its first
// picture), with the spare helper waiting set up as it is once a drawing has been shown, against the same parse and
// render in this process and against a helper started for it, interleaved, with the load average.

#include "benchstats.h"
#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/raster/picworkerraster.h"
#include "viewers/picture/svg/imageview4svg.h"
#include "viewers/picture/svg/picworkersvg.h"
#include "viewers/picture/svg/svgdocument.h"
#include "viewers/picture/svg/svgrenderclient.h"

#include "platform/boundedchild.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QImage photo()
{
    QImage img(6000, 4000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 6000, 4000);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(220, 160, 90));
    p.fillRect(img.rect(), g);
    QRandomGenerator rng(7);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromRgb(rng.generate()));
        p.drawEllipse(QPointF(rng.bounded(6000), rng.bounded(4000)), rng.bounded(300), rng.bounded(300));
    }
    return img;
}

QByteArray drawing()
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'>";
    QRandomGenerator rng(11);
    for (int i = 0; i < 4000; ++i) {
        svg += QStringLiteral("<path d='M%1 %2 C %3 %4, %5 %6, %7 %8' stroke='#%9' fill='none' stroke-width='2'/>")
                   .arg(rng.bounded(1000))
                   .arg(rng.bounded(1000))
                   .arg(rng.bounded(1000))
                   .arg(rng.bounded(1000))
                   .arg(rng.bounded(1000))
                   .arg(rng.bounded(1000))
                   .arg(rng.bounded(1000))
                   .arg(rng.bounded(1000))
                   .arg(rng.bounded(0xffffff), 6, 16, QLatin1Char('0'))
                   .toUtf8();
    }
    return svg + "</svg>";
}

struct StallMeter {
    double maxMs = 0;
    double totalMs = 0;
    int pieces = 0;
    template <typename F> void time(F&& f, const char* what = "")
    {
        QElapsedTimer t;
        t.start();
        f();
        const double ms = t.nsecsElapsed() / 1e6;
        maxMs = std::max(maxMs, ms);
        if (ms > 16 && qEnvironmentVariableIsSet("GLIM_BENCH_TRACE"))
            qWarning("stall %.1f ms in %s", ms, what);
        totalMs += ms;
        ++pieces;
    }
    // Runs the queued work (scaled results, finished renderings, repaints) in batches, timing each batch, until
    // the pool is idle and nothing is left.
    void drain(QGraphicsView& view)
    {
        for (int i = 0; i < 400; ++i) {
            time([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }, "drain events");
            time([&] { view.viewport()->repaint(); }, "drain repaint");
            if (QThreadPool::globalInstance()->activeThreadCount() == 0 && i > 2)
                break;
            QThread::msleep(2);
        }
    }
};

void zoomRun(benchmark::State& state, ImageView& view, int steps)
{
    StallMeter meter;
    for (auto _ : state) {
        for (int i = 0; i < steps; ++i) {
            const bool in = (i / 6) % 2 == 0;
            const QPointF anchor(view.width() * (0.3 + 0.05 * (i % 5)), view.height() * 0.5);
            meter.time(
                [&] {
                    view.setCustomZoom(view.zoomRatio() * (in ? 1.25 : 0.8));
                    view.applyZoomState(false, anchor);
                },
                "zoom");
            meter.time([&] { view.viewport()->repaint(); }, "repaint");
            meter.time([] { QCoreApplication::processEvents(); }, "events");
        }
        meter.drain(view);
    }
    state.counters["max_stall_ms"] = meter.maxMs;
    state.counters["mean_piece_ms"] = meter.pieces ? meter.totalMs / meter.pieces : 0;
    state.counters["within_16ms"] = meter.maxMs <= 16.0 ? 1 : 0;
    state.counters["opengl"] = view.isAccelerated() ? 1 : 0;
}

// Arg: 1 asks for the OpenGL viewport ("Image/accelerate"), which it gets where OpenGL works; 0 the ordinary one.
void BM_RasterZoomStall(benchmark::State& state)
{
    ImageView::ContextData data;
    data.accelerate = state.range(0) != 0;
    ImageView4Raster view(data);
    view.resize(1200, 800);
    view.show();
    view.loadSource(photo());
    view.setFullImage(photo());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    zoomRun(state, view, 24);
}

QString writeInput(const QString& name, const QByteArray& bytes);

// What the SVG worker hands the view: the size and first rendering from the render helper.
QVariant svgSource(const QByteArray& svg)
{
    PicWorkerSvg worker;
    worker.setPath(writeInput(QStringLiteral("zoom.svg"), svg));
    PicLoadResult result;
    worker.loadSvg(result);
    return result.source;
}

void BM_SvgZoomStall(benchmark::State& state)
{
    ImageView::ContextData data;
    data.accelerate = state.range(0) != 0;
    ImageView4SVG view(data);
    view.resize(1200, 800);
    view.show();
    view.loadSource(svgSource(drawing()));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    zoomRun(state, view, 24);
    // For comparison: rendering the whole drawing at 4x, as one zoom step would without the on-screen-only
    // rendering, until the picture is back on this thread.
    QElapsedTimer t;
    t.start();
    QImage whole;
    bool delivered = false;
    view.svgItem()->renderInPool(GraphicsSvgItemWithBg::renderSizeFor(QSizeF(1000, 1000), 4.0), QTransform(),
                                 [&](const QImage& image) {
                                     whole = image;
                                     delivered = true;
                                 });
    while (!delivered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.counters["whole_render_4x_ms"] = t.nsecsElapsed() / 1e6;
    benchmark::DoNotOptimize(whole.constBits());
}

std::unique_ptr<QTemporaryDir> g_dir;

QString writeInput(const QString& name, const QByteArray& bytes)
{
    if (!g_dir)
        g_dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath()) +
                                                "/glim-bench-pictureview-XXXXXX");
    QFile f(g_dir->filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return f.fileName();
}

// Args: thousands of circles (1000: about 50 MB of text); 1 drops the worker's first rendering from the result, so
// the view starts empty and waits for its own.
void BM_SvgLoadStall(benchmark::State& state)
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='4000'>";
    QRandomGenerator rng(5);
    for (int i = 0; i < state.range(0) * 1000; ++i)
        svg += QStringLiteral("<circle cx='%1' cy='%2' r='%3' fill='#%4'/>")
                   .arg(rng.bounded(4000))
                   .arg(rng.bounded(4000))
                   .arg(rng.bounded(1, 20))
                   .arg(rng.bounded(0xffffff), 6, 16, QLatin1Char('0'))
                   .toUtf8();
    svg += "</svg>";
    const QString path = writeInput("circles.svg", svg);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PicWorkerSvg worker;
        worker.setPath(path);
        PicLoadResult result;
        worker.loadSvg(result); // the worker's thread, not timed
        if (state.range(1) != 0) {
            QVariantMap map = result.source.toMap();
            map.remove(QStringLiteral("picture"));
            result.source = map;
        }
        ImageView4SVG view(ImageView::ContextData{});
        view.resize(1200, 800);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        view.loadSource(result.source);
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
        if (!view.svgItem())
            state.SkipWithError("load failed");
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["svg_mb"] = svg.size() / 1e6;
}

// Resident and peak resident memory of this process, in MiB ("VmRSS", "VmHWM").
double statusMiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double djpegRun(const QString& path)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// From the worker's start until the full-size picture is shown; the view is shown at 1200 x 800 and fitted.
double onScreenRun(const QString& path, double* residentMiB = nullptr)
{
    ImageView4Raster view(ImageView::ContextData{});
    view.resize(1200, 800);
    view.show();
    QCoreApplication::processEvents();
    PicWorkerConfig config;
    config.maxViewerSize = QSize(1200, 800);
    auto* worker = new PicWorkerRaster();
    worker->setPath(path);
    worker->setConfig(config);
    bool full = false;
    QObject::connect(worker, &PicWorker::sigLoadFinished, &view, [&view](const PicLoadResult& r) {
        if (r.ok)
            view.loadSource(r.source);
    });
    QObject::connect(worker, &PicWorkerRaster::sigLoadFinished4RasterFull, &view,
                     [&view, &full](const QImage& image, RasterFullState) {
                         view.setFullImage(image);
                         full = true;
                     });
    QThread thread;
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &AbstractWorker::run);
    QObject::connect(worker, &QObject::destroyed, &thread, &QThread::quit, Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    thread.start();
    while (!full || QThreadPool::globalInstance()->activeThreadCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() > 60000)
            return -1;
    }
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    thread.wait();
    if (residentMiB)
        *residentMiB = statusMiB("VmRSS:");
    return view.fullImage().width() == 6000 ? ms : -1;
}

void BM_JpegOnScreenVsDjpeg(benchmark::State& state)
{
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        photo().save(&b, "jpg", 90);
    }
    const QString path = writeInput("photo24mp.jpg", jpeg);
    const bool haveDjpeg = !QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty();
    std::vector<double> ours, theirs, ratios;
    const double restMiB = statusMiB("VmRSS:");
    double showingMiB = 0;
    for (auto _ : state) {
        const double ms = onScreenRun(path, &showingMiB);
        if (ms < 0) {
            state.SkipWithError("full picture not shown");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        ours.push_back(ms);
        theirs.push_back(haveDjpeg ? djpegRun(path) : 0);
        if (theirs.back() > 0)
            ratios.push_back(ms / theirs.back());
    }
    state.counters["on_screen_ms"] = median(ours);
    if (haveDjpeg) {
        state.counters["djpeg_ms"] = median(theirs);
        state.counters["ratio_to_djpeg"] = median(ratios); // the median of the pairs' ratios
        state.counters["ratio_q1"] = glim_bench::quantile(ratios, 0.25);
        state.counters["ratio_q3"] = glim_bench::quantile(ratios, 0.75);
    }
    state.counters["target_ratio"] = 1.6;
    // What showing the picture adds to the process (the rest of GlimViewer is not in this program).
    state.counters["showing_added_mib"] = showingMiB - restMiB;
    state.counters["peak_mib"] = statusMiB("VmHWM:");
}

// An ordinary icon drawing (48 x 48, a few paths and a gradient), as an icon theme has it.
QByteArray iconDrawing()
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>"
           "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#5a9be6'/>"
           "<stop offset='1' stop-color='#2a5fa8'/></linearGradient></defs>"
           "<path d='M6 10h14l4 4h18v26H6z' fill='url(#g)' stroke='#1d4680'/>"
           "<path d='M6 18h36v22H6z' fill='#7fb3f0' opacity='0.8'/>"
           "<circle cx='36' cy='34' r='7' fill='#f4c542' stroke='#a07c10'/>"
           "<text x='10' y='36' font-size='8' fill='#ffffff'>svg</text></svg>";
}

double loadAverage1()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// Waits until the spare helper is there and done setting up: asleep on its input, its processor time standing
// still across two looks 20 ms apart. False after 10 s.
bool spareReady()
{
    QElapsedTimer t;
    t.start();
    QByteArray last;
    while (!t.hasExpired(10000)) {
        const qint64 pid = svgSpareHelperPid();
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid != 0 && f.open(QIODevice::ReadOnly)) {
            const QByteArray stat = f.readAll();
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            // State, utime and stime.
            const QByteArray now = fields.size() > 12 ? fields[0] + ' ' + fields[11] + ' ' + fields[12] : QByteArray();
            if (now.startsWith('S') && now == last)
                return true;
            last = now;
        }
        QThread::msleep(20);
    }
    return false;
}

// The same rendering in a helper started for it, as the first rendering of a process goes: a keeper of its own has
// no spare yet.
double freshHelperMs(const QByteArray& data, const QString& folder)
{
    glim::platform::BoundedChildLimits limits;
    limits.maxAddressSpace = kSvgHelperAddressSpace;
    limits.cpuSeconds = kSvgHelperCpuSeconds;
    glim::platform::BoundedChildSpare keeper(QCoreApplication::applicationDirPath() + QStringLiteral("/glimsvghelper"),
                                             {}, limits);
    const QSize side(PicWorkerSvg::kFirstPictureSide, PicWorkerSvg::kFirstPictureSide);
    QElapsedTimer t;
    t.start();
    const glim::platform::BoundedChildResult run =
        keeper.run(glim_image::svg::encodeSvgRequest(folder, {side, {}, {}}) + data, limits, nullptr,
                   [side](const QByteArray& output) { return glim_image::svg::isWholeSvgAnswer(output, side); });
    glim_image::svg::SvgRenderAnswer answer;
    const bool ok = glim_image::svg::decodeSvgAnswer(run.output, side, &answer) && !answer.image.isNull();
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

// The SVG worker on an icon, from its start until its result (size and first picture) is there, with a spare
// helper ready, against the same parse and render in this process, as the worker did before drawings went to the
// render helper, and in a helper started for it; interleaved.
void BM_SvgIconWorkerVsInProcess(benchmark::State& state)
{
    const QString path = writeInput("icon.svg", iconDrawing());
    QFile input(path);
    input.open(QIODevice::ReadOnly);
    const QByteArray data = input.readAll();
    const QString folder = QFileInfo(path).absolutePath();
    // The first drawing shown asks for the spare.
    renderSvgInHelper(data, folder, {QSize(16, 16), {}, {}});
    std::vector<double> helper, inProcess, fresh, ratios, freshRatios;
    const double loadBefore = loadAverage1();
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = spareReady();
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("no spare helper");
            return;
        }
        const qint64 spare = svgSpareHelperPid();
        QElapsedTimer t;
        t.start();
        PicWorkerSvg worker;
        worker.setPath(path);
        PicLoadResult result;
        worker.loadSvg(result);
        const double ms = t.nsecsElapsed() / 1e6;
        if (!result.ok || svgSpareHelperPid() == spare) {
            state.SkipWithError("icon not loaded in the spare");
            return;
        }
        t.restart();
        {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            SvgOptionsPtr options = createSvgOptions();
            setSvgResourcesDir(options.get(), QFileInfo(path).absolutePath());
            SvgDocument document;
            parseSvgData(&document, f.readAll(), options.get());
            const QImage first = renderSvgDocument(&document, QSize(400, 400));
            benchmark::DoNotOptimize(first.constBits());
        }
        const double reference = t.nsecsElapsed() / 1e6;
        const double started = freshHelperMs(data, folder);
        if (started < 0) {
            state.SkipWithError("the helper started for it did not render");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        helper.push_back(ms);
        inProcess.push_back(reference);
        fresh.push_back(started);
        ratios.push_back(ms / reference);
        freshRatios.push_back(started / reference);
    }
    state.counters["worker_ms"] = median(helper);
    state.counters["worker_q1"] = glim_bench::quantile(helper, 0.25);
    state.counters["worker_q3"] = glim_bench::quantile(helper, 0.75);
    state.counters["in_process_ms"] = median(inProcess);
    state.counters["fresh_helper_ms"] = median(fresh);
    state.counters["added_ms"] = median(helper) - median(inProcess);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_q1"] = glim_bench::quantile(ratios, 0.25);
    state.counters["ratio_q3"] = glim_bench::quantile(ratios, 0.75);
    state.counters["fresh_ratio"] = median(freshRatios);
    state.counters["load_before"] = loadBefore;
    state.counters["load_average"] = loadAverage1();
}

} // namespace

BENCHMARK(BM_SvgIconWorkerVsInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_SvgLoadStall)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JpegOnScreenVsDjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_RasterZoomStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SvgZoomStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
