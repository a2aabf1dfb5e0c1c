// The page viewport: one paint pass of a full window of cached pages (with shadows, tints and search hits), the
// placeholder pass, the image cache's size while scrolling through a long document at a high zoom, and the first
// paint over a page larger than any render.

#include "viewers/pdf/pdfview/pdfviewport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

constexpr int kPages = 300;
const QSize kWindow(1600, 1000);

struct Setup {
    PDFViewport vp{QLatin1String("[vp.bench]")};

    explicit Setup(double scale, int perRow = 1)
    {
        vp.style().shadows = true;
        vp.style().darkMode = true;
        vp.transform().scale = scale;
        vp.setPageSizes(QList<QSize>(kPages, QSize(612, 792)));
        vp.setPagesPerRow(perRow);
        vp.onTransformChanged();
        vp.resize(std::max(vp.minimumWidth(), kWindow.width()), vp.minimumHeight());
    }

    // Paints the window whose top is at y, as the scroll area exposes it.
    void paintAt(QPixmap& target, int y)
    {
        vp.render(&target, QPoint(), QRegion(0, y, kWindow.width(), kWindow.height()));
    }

    // Delivers an image for every page that the last paint asked for.
    void deliverPending()
    {
        const auto pending = vp.pending();
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            for (int i = 0; i < vp.geos().size(); ++i) {
                if (vp.geos()[i].index != it.key())
                    continue;
                QImage img(vp.geos()[i].size, QImage::Format_ARGB32);
                img.fill(0xffeeeeee);
                vp.onPageReady(it.key(), i, vp.generation(), img);
                break;
            }
        }
    }
};

void BM_ViewportPaintCached(benchmark::State& state)
{
    Setup s(state.range(0) / 100.0, int(state.range(1)));
    QList<glim_pdf::PdfSearchMatch> hits;
    for (int p = 0; p < kPages; ++p)
        hits.append(glim_pdf::PdfSearchMatch{p, {QRectF(72, 100, 200, 20), QRectF(72, 400, 120, 20)}});
    s.vp.setSearchMatches(hits);
    s.vp.setCurrentMatch(3);
    QPixmap target(kWindow);
    const int y = int(s.vp.geos()[10].top);
    s.paintAt(target, y);
    s.deliverPending();
    s.paintAt(target, y);
    for (auto _ : state)
        s.paintAt(target, y);
    state.counters["drawn_pages"] = double(s.vp.drawnRects().size());
    state.counters["cache_MiB"] = double(s.vp.cachedBytes()) / (1 << 20);
}
BENCHMARK(BM_ViewportPaintCached)
    ->Args({100, 1})
    ->Args({150, 1})
    ->Args({50, 2})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_ViewportPaintPlaceholders(benchmark::State& state)
{
    Setup s(1.0);
    s.vp.setPaintReady(false); // placeholders only, no requests
    QPixmap target(kWindow);
    const int y = int(s.vp.geos()[10].top);
    for (auto _ : state)
        s.paintAt(target, y);
}
BENCHMARK(BM_ViewportPaintPlaceholders)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Scrolls through the whole document a window at a time, rendering what each paint asks for; reports the largest
// cache seen against the bound: the byte budget plus the pages drawn at that moment.
void BM_ImageCacheWhileScrolling(benchmark::State& state)
{
    double worstMiB = 0;
    double worstBoundMiB = 0;
    double worstOver = -1e18;
    for (auto _ : state) {
        Setup s(state.range(0) / 100.0);
        QPixmap target(kWindow);
        const int maxY = std::max(0, s.vp.minimumHeight() - kWindow.height());
        for (int y = 0; y <= maxY; y += kWindow.height() / 2) {
            s.paintAt(target, y);
            s.deliverPending();
            s.paintAt(target, y);
            qint64 visibleBytes = 0;
            for (auto it = s.vp.drawnRects().cbegin(); it != s.vp.drawnRects().cend(); ++it)
                visibleBytes += imageBytes(s.vp.images().value(it.key()));
            const qint64 bound = s.vp.style().cacheBudget + visibleBytes;
            const double over = double(s.vp.cachedBytes() - bound);
            if (over > worstOver) {
                worstOver = over;
                worstMiB = double(s.vp.cachedBytes()) / (1 << 20);
                worstBoundMiB = double(bound) / (1 << 20);
            }
        }
    }
    state.counters["max_cache_MiB"] = worstMiB;
    state.counters["bound_MiB"] = worstBoundMiB;
    state.counters["within_bound"] = worstOver <= 0 ? 1 : 0;
}
BENCHMARK(BM_ImageCacheWhileScrolling)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak resident size of the process in KiB since the last resetPeak().
qint64 peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// CPU time of the calling thread in milliseconds: the stall without the waits of a loaded machine.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The first paint of a window over a page far larger than any render may be (14400 points square at 133%: 19200
// pixels square): the time it holds the window's thread and the memory it takes.
void BM_HugePagePlaceholder(benchmark::State& state)
{
    double longestMs = 0;
    double longestCpuMs = 0;
    double peakMiB = 0;
    int side = 0;
    {
        // The process's first paint loads fonts and tiles once: not the page's cost.
        Setup warm(1.0);
        QPixmap target(kWindow);
        warm.paintAt(target, 0);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto vp = std::make_unique<PDFViewport>(QLatin1String("[vp.bench]"));
        vp->transform().scale = 4.0 / 3.0;
        vp->setPageSizes({QSize(14400, 14400)});
        vp->onTransformChanged();
        vp->resize(std::max(vp->minimumWidth(), kWindow.width()), vp->minimumHeight());
        vp->setPaintReady(false);
        side = vp->geos().isEmpty() ? 0 : vp->geos().first().size.width();
        QPixmap target(kWindow);
        resetPeak();
        const qint64 before = peakKb();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        vp->render(&target, QPoint(), QRegion(0, 0, kWindow.width(), kWindow.height()));
        longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpu);
        longestMs = std::max(longestMs, timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        peakMiB = std::max(peakMiB, (peakKb() - before) / 1024.0);
        vp.reset();
        state.ResumeTiming();
    }
    state.counters["page_px"] = side;
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["longest_stall_cpu_ms"] = longestCpuMs;
    state.counters["peak_growth_MiB"] = peakMiB;
}
BENCHMARK(BM_HugePagePlaceholder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
