// The text viewer's widgets on a generated 1 GiB log: first paint of the chunked view (from load until the first
// screen is painted, line index included) and a jump to the middle of the file with syntax highlighting, next to
// wc -l on the same file in the same run. Runs offscreen unless a display platform is set.
//
// The input is written at start into a private folder under $GLIM_BENCH_DIR or the temporary folder, read once so
// that it is cached, and removed at the end.

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "viewers/text/ChunkView/chunkviewport.h"
#include "viewers/text/ChunkView/textviewer4chunk.h"
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/texthighlighting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPixmap>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kGiB = qint64(1) << 30;

std::unique_ptr<QTemporaryDir> g_dir;
QString g_log;
double g_wcSeconds = 0;

// A server log of 60-byte lines, so that the "Log File" highlighting has work to do.
bool generate(const QString& path)
{
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    static const char* const levels[] = {"INFO ", "WARN ", "ERROR", "DEBUG"};
    std::vector<char> chunk(size_t(4) << 20);
    qint64 n = 0, written = 0;
    while (written < kGiB) {
        size_t used = 0;
        while (used + 60 <= chunk.size()) {
            char line[80];
            std::snprintf(line, sizeof line, "2026-12-17 08:%02lld:%02lld %s [w%02lld] request %012lld ok",
                          (n / 60000) % 60, (n / 1000) % 60, levels[n % 4], n % 16, n);
            std::memset(chunk.data() + used, ' ', 59);
            std::memcpy(chunk.data() + used, line, std::min<size_t>(std::strlen(line), 59));
            chunk[used + 59] = '\n';
            used += 60;
            ++n;
        }
        const size_t take = size_t(std::min<qint64>(qint64(used), kGiB - written));
        if (std::fwrite(chunk.data(), 1, take, f) != take) {
            std::fclose(f);
            return false;
        }
        written += qint64(take);
    }
    return std::fclose(f) == 0;
}

void warmCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<char> buf(size_t(8) << 20);
    while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
}

double timeWc(const QString& path)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("wc"), {QStringLiteral("-l"), path});
        p.waitForFinished(-1);
        runs.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

std::unique_ptr<ViewerContext> makeContext()
{
    return std::make_unique<ViewerContext>(g_log, QStringLiteral("log"), QStringLiteral("Text"), 0, 1.0,
                                           QVariantMap{{QStringLiteral("is_main_wnd"), false}});
}

// Loads the view and waits until the panel reports its text ready; false on failure.
bool loadAndWait(TextViewer4Chunk& view)
{
    bool done = false, ok = false;
    QObject::connect(&view, &TextViewerBase::sigCmd, [&](view_command_type type, const QVariant& v) {
        if (type == VCT_StateChange) {
            done = true;
            ok = v.toInt() == 1;
        }
    });
    view.resize(1100, 720);
    view.show();
    view.load(nullptr);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return ok;
}

void BM_FirstPaint_1GiB(benchmark::State& state)
{
    glim_text::highlighting::repository(); // the definitions load once per process, not per file
    double total = 0;
    for (auto _ : state) {
        auto ctx = makeContext();
        QElapsedTimer t;
        t.start();
        TextViewer4Chunk view(ctx.get());
        if (!loadAndWait(view)) {
            state.SkipWithError("the view did not load");
            return;
        }
        const QPixmap shot = view.grab(); // the first screen, painted
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        total += s;
        if (shot.isNull() || view.panel()->chunkViewport()->visibleLineCount() < 10) {
            state.SkipWithError("nothing painted");
            return;
        }
    }
    const double mean = total / double(state.iterations());
    state.counters["wc_l_s"] = g_wcSeconds;
    state.counters["ratio_vs_wc_l"] = mean / g_wcSeconds;
}

void BM_JumpToMiddleHighlighted_1GiB(benchmark::State& state)
{
    auto ctx = makeContext();
    TextViewer4Chunk view(ctx.get());
    if (!loadAndWait(view)) {
        state.SkipWithError("the view did not load");
        return;
    }
    TextViewPanel4Chunk* panel = view.panel();
    ChunkViewport* viewport = panel->chunkViewport();
    if (!panel->syntaxDefinition().isValid()) {
        state.SkipWithError("no highlighting for the log");
        return;
    }
    double total = 0;
    bool toMiddle = true;
    for (auto _ : state) {
        // Alternate between two far places, so every jump starts the highlighting catch-up afresh.
        const double target = toMiddle ? 0.5 : 0.1;
        toMiddle = !toMiddle;
        QElapsedTimer t;
        t.start();
        panel->setScrollRatio(target);
        viewport->repaint(); // paint the new screen now
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        total += s;
    }
    const qint64 middle = panel->lineCount() / 2;
    panel->setScrollRatio(0.5);
    if (std::llabs(viewport->firstVisibleLine() - middle) > 100)
        state.SkipWithError("did not reach the middle");
    state.counters["wc_l_s"] = g_wcSeconds;
    state.counters["ratio_vs_wc_l"] = (total / double(state.iterations())) / g_wcSeconds;
}

} // namespace

BENCHMARK(BM_FirstPaint_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JumpToMiddleHighlighted_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));

    const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
    g_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/glim-bench-textui-XXXXXX"));
    if (!g_dir->isValid())
        return 1;
    // The settings as Glim writes them (line numbers and minimap on), in the private folder.
    SettingsHelper* settings = SettingsHelper::init(false, 0);
    settings->loadStoresFrom(g_dir->filePath(QStringLiteral("user.ini")),
                             {MainStoreChoice::Kind::Ini, g_dir->filePath(QStringLiteral("config.ini"))});
    g_log = g_dir->filePath(QStringLiteral("server.log"));
    if (!generate(g_log)) {
        std::fprintf(stderr, "cannot write the input under %s\n", qPrintable(base));
        return 1;
    }
    warmCache(g_log);
    g_wcSeconds = timeWc(g_log);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset(); // removes the input
    return 0;
}
