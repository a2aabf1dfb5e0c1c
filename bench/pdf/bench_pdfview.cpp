// The page viewport: one paint pass of a full window of cached pages (with shadows, tints and search hits), the
// placeholder pass, and the image cache's size while scrolling through a long document at a high zoom.

#include "viewers/pdf/pdfview/pdfviewport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <algorithm>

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
