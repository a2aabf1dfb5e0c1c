// The longest stall of the user-interface thread while a picture view zooms: a 24-megapixel photo in the raster
// view and a drawing of 4000 curves in the SVG view, zoomed in and out step by step as with the wheel. Every piece of
// work the view does on the user-interface thread (the zoom call, the repaint, each batch of queued results) is timed
// on its own; the counter max_stall_ms is the longest of them (target: 16 ms). whole_render_4x_ms is what one step
// would cost if the SVG view rendered the whole drawing on that thread.

#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/svg/imageview4svg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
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

void BM_SvgZoomStall(benchmark::State& state)
{
    ImageView::ContextData data;
    data.accelerate = state.range(0) != 0;
    ImageView4SVG view(data);
    view.resize(1200, 800);
    view.show();
    view.loadSource(QVariantMap{{"data", drawing()}, {"path", QString()}});
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    zoomRun(state, view, 24);
    // For comparison: rendering the whole drawing at 4x on the user-interface thread, as one zoom step would
    // without the off-thread, on-screen-only rendering.
    QElapsedTimer t;
    t.start();
    const QImage whole = view.svgItem()->renderImage(GraphicsSvgItemWithBg::renderSizeFor(QSizeF(1000, 1000), 4.0));
    state.counters["whole_render_4x_ms"] = t.nsecsElapsed() / 1e6;
    benchmark::DoNotOptimize(whole.constBits());
}

} // namespace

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
