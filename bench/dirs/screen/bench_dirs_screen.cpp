// How long a large listing takes to reach the screen, against the reference tool alone:
// - "--make DIR" makes the inputs: DIR/flat (100,000 files), DIR/flat.7z and DIR/flat.zip of it;
// - "--show PATH" lists PATH (archive or folder) in its viewer and ends once the listing's rows are painted (the
//   end of their first paint, flushed to the window): timed from outside against the tool (targets: 1.2x
//   "7zz l -slt" for archives, 1.2x a one-level "find -printf" of size and time for folders);
// - without arguments, benchmarks that alternate the tool (run as a child) and the in-process listing, one ratio per
//   pair (twelve, in turns A B and B A), and report the longest stall of the user-interface thread meanwhile.
//   GLIM_BENCH_DIR names the inputs' folder (made on first use);
// - the information panel's preview of a hostile icon file (100 entries pointing at one 2048x2048 PNG): the longest
//   stall of the user-interface thread from the selection until the preview settles (target 50 ms).
#include "benchenv.h"
#include "benchstats.h"
#include "framework/resolvers/sevenzip.h"
#include "services/sevenziprunner.h"
#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "platform/childprocess.h"
#include "platform/core/processes.h"
#include "platform/processheap.h"
#include "settings/settingshelper.h"
#include "viewers/dirs/archive/archivedirviewer.h"
#include "viewers/dirs/dirpreviewpane.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/folder/folderdirviewer.h"
#include "viewers/picture/picquickpreviewloader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kFiles = 100000;
QString g_base;

QString sevenZip()
{
    return QStringLiteral(GLIM_BIN_DIR "/plugins/7z");
}

bool makeInputs(const QString& base)
{
    const QString flat = base + QStringLiteral("/flat");
    if (QFileInfo::exists(base + QStringLiteral("/flat.zip")))
        return true;
    if (!QDir().mkpath(flat))
        return false;
    static const char* const suffixes[] = {".txt", ".jpg", ".cpp", ".md", "", ".tar.gz", ".png", ".json"};
    for (int i = 0; i < kFiles; ++i) {
        QFile f(flat + QStringLiteral("/Entry_%1%2")
                           .arg((i * 7919) % kFiles, 6, 10, QLatin1Char('0'))
                           .arg(QLatin1String(suffixes[i % 8])));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        if (i % 3 == 0)
            f.write("some bytes");
    }
    for (const char* type : {"7z", "zip"}) {
        QProcess pack;
        pack.setWorkingDirectory(base);
        pack.setStandardInputFile(QProcess::nullDevice());
        pack.start(sevenZip(), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx1"),
                                QStringLiteral("-t") + QLatin1String(type), QStringLiteral("--"),
                                QStringLiteral("flat.") + QLatin1String(type), QStringLiteral("flat")});
        if (!pack.waitForFinished(-1) || pack.exitCode() != 0)
            return false;
    }
    return true;
}

// Runs the event loop until `done` holds; `longest` gets the longest gap between two turns of a 2 ms timer.
template <typename Done> void waitWatchingStalls(Done done, qint64* longest)
{
    QEventLoop loop;
    QTimer probe;
    probe.setInterval(2);
    QElapsedTimer gap;
    gap.start();
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        *longest = std::max(*longest, gap.restart());
        if (done())
            loop.quit();
    });
    probe.start();
    if (!done())
        loop.exec();
}

// Lists the path in its viewer; the milliseconds until the rows were painted (-1 on failure). `stall` gets the
// longest gap between two turns of the event loop meanwhile.
double showOnce(const QString& path, qint64* stall = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<ViewerContext> ctx(ViewerContext::create());
    ctx->setPath(path);
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    std::unique_ptr<DirViewerBase> viewer;
    if (QFileInfo(path).isDir())
        viewer = std::make_unique<FolderDirViewer>(ctx.get());
    else
        viewer = std::make_unique<ArchiveDirViewer>(ctx.get());
    viewer->resize(950, 800);
    bool loaded = false;
    bool failed = false;
    bool painted = false;
    QObject::connect(viewer.get(), &DirViewerBase::sigCmd, viewer.get(), [&](int vct, const QVariant& data) {
        if (vct == VCT_StateChange) {
            loaded = data.toInt() == 1;
            failed = data.toInt() == 2;
        }
    });
    // The time the first paint of the listed rows ended: a call posted from the paint runs once it and the
    // flush to the window are done, ahead of anything the paint itself posts (the icons held until it).
    double paintedMs = -1;
    struct PaintProbe : QObject {
        bool* loaded;
        bool* painted;
        double* paintedMs;
        QElapsedTimer* clock;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && *loaded && !*painted && *paintedMs < 0) {
                *paintedMs = 0;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        *paintedMs = double(clock->nsecsElapsed()) / 1e6;
                        *painted = true;
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
    } probe;
    probe.loaded = &loaded;
    probe.painted = &painted;
    probe.paintedMs = &paintedMs;
    probe.clock = &clock;
    viewer->loadImpl(layout);
    viewer->tree()->viewport()->installEventFilter(&probe);
    viewer->show();
    qint64 longest = 0;
    waitWatchingStalls([&] { return painted || failed || clock.elapsed() > 120000; }, &longest);
    if (stall)
        *stall = longest;
    viewer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return painted ? paintedMs : -1;
}

// In the environment Glim gives its own 7-Zip, the output read through a pipe as large as the one Glim reads its
// 7-Zip's listing from (GLIM_BENCH_REFERENCE_DEVNULL: written to /dev/null instead, which spares the tool the pipe's
// cost).
double runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(glim_bench::referenceEnvironment(glim::platform::timeZoneForChild()));
    glim::platform::ChildLimits pipe;
    pipe.outputPipeBytes = glim_core::sevenzip::kListingPipeBytes;
    glim::platform::prepareChild(p, pipe);
    p.setStandardInputFile(QProcess::nullDevice());
    if (qEnvironmentVariableIsSet("GLIM_BENCH_REFERENCE_DEVNULL"))
        p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

void pairs(benchmark::State& state, const QString& path, const QString& tool, const QStringList& args)
{
    std::vector<double> ratios;
    std::vector<double> ours;
    std::vector<double> theirs;
    qint64 worstStall = 0;
    // A B then B A: neither side always runs on what the other left in the caches.
    int run = 0;
    for (auto _ : state) {
        qint64 stall = 0;
        double t = -1, o = -1;
        if (run++ % 2) {
            o = showOnce(path, &stall);
            t = runTool(tool, args);
        } else {
            t = runTool(tool, args);
            o = showOnce(path, &stall);
        }
        if (o < 0) {
            state.SkipWithError("the listing did not reach the screen");
            return;
        }
        ours.push_back(o);
        theirs.push_back(t);
        ratios.push_back(o / t);
        worstStall = std::max(worstStall, stall);
    }
    state.counters["ms_to_screen"] = median(ours);
    state.counters["ms_tool"] = median(theirs);
    state.counters["ratio"] = median(ratios);
    if (!ratios.empty()) {
        state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    }
    state.counters["longest_stall_ms"] = double(worstStall);
}

void BM_ArchiveToScreen_100k(benchmark::State& state)
{
    const QString path = g_base + (state.range(0) ? QStringLiteral("/flat.7z") : QStringLiteral("/flat.zip"));
    pairs(state, path, sevenZip(),
          {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"), QStringLiteral("--"), path});
}

void BM_FolderToScreen_100k(benchmark::State& state)
{
    const QString path = g_base + QStringLiteral("/flat");
    pairs(state, path, QStringLiteral("find"),
          {path, QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-printf"),
           QStringLiteral("%s %T@\\n")});
}

// An icon file whose 100 entries all point at one 2048x2048 PNG.
QString hostileIcon()
{
    const QString path = g_base + QStringLiteral("/hostile.ico");
    if (QFileInfo::exists(path))
        return path;
    QImage img(2048, 2048, QImage::Format_ARGB32);
    img.fill(QColor(200, 40, 40, 255));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    const int count = 100;
    QByteArray ico;
    auto le16 = [&ico](int v) { ico.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto le32 = [&le16](quint32 v) {
        le16(int(v & 0xffff));
        le16(int(v >> 16));
    };
    le16(0);
    le16(1);
    le16(count);
    for (int i = 0; i < count; ++i) {
        ico.append(char(0)).append(char(0)).append(char(0)).append(char(0));
        le16(1);
        le16(32);
        le32(quint32(png.size()));
        le32(quint32(6 + 16 * count));
    }
    ico.append(png);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ico) != ico.size())
        return {};
    return path;
}

void BM_PlainPreviewHostileIcon(benchmark::State& state)
{
    const QString path = hostileIcon();
    QWidget host;
    host.resize(400, 400);
    auto* pane = new DirPreviewPane(false, &host);
    pane->resize(400, 400);
    host.show();
    bool failed = false;
    QObject::connect(pane, &DirPreviewPane::sigPreviewFailed, pane, [&failed] { failed = true; });
    qint64 worst = 0;
    qint64 worstCall = 0;
    for (auto _ : state) {
        failed = false;
        pane->showPath(QStringLiteral("/nonexistent-reset.bin"));
        QElapsedTimer call;
        call.start();
        // GLIM_BENCH_IDLE: the same wait without a request, for the machine's own stalls.
        const bool idle = qEnvironmentVariableIsSet("GLIM_BENCH_IDLE");
        if (!idle)
            pane->showPath(path);
        const qint64 callMs = call.elapsed();
        QElapsedTimer total;
        total.start();
        qint64 longest = callMs;
        waitWatchingStalls(
            [&] {
                return pane->shownPage() == DirPreviewPane::Page::Picture || failed ||
                       total.elapsed() > (idle ? 10000 : 60000);
            },
            &longest);
        worst = std::max(worst, longest);
        worstCall = std::max(worstCall, callMs);
    }
    state.counters["longest_stall_ms"] = double(worst);
    state.counters["showPath_ms"] = double(worstCall);
    // What the selection cost the window when the pane decoded on its own thread: the decode itself.
    QElapsedTimer sync;
    sync.start();
    const QImage img = PicQuickPreviewLoader::loadQuickPreview(path, QSize(400, 400), 157286400, {});
    benchmark::DoNotOptimize(img.width());
    state.counters["decode_ms"] = double(sync.elapsed());
}

} // namespace

BENCHMARK(BM_PlainPreviewHostileIcon)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArchiveToScreen_100k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_FolderToScreen_100k)->Unit(benchmark::kMillisecond)->Iterations(12);

int main(int argc, char** argv)
{
    // As Glim and GlimViewer start.
    if (!qEnvironmentVariableIsSet("GLIM_BENCH_PLAIN_HEAP"))
        glim::platform::prepareProcessHeap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("GLIM_BENCH_TRACE"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    registerNodeMetaTypes();
    if (!SettingsHelper::instance())
        SettingsHelper::init(false, 1);
    // The preview pane asks the viewer types which files it can preview.
    ViewerManager manager;
    manager.loadBuiltInOnly(nullptr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--make"))
        return makeInputs(args.at(2)) ? 0 : 1;
    if (args.size() == 3 && args.at(1) == QLatin1String("--show")) {
        const double ms = showOnce(args.at(2));
        std::printf("%.1f ms to screen\n", ms);
        return ms < 0 ? 1 : 0;
    }
    g_base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath() + QStringLiteral("/glim-bench-dirs-screen"));
    if (!makeInputs(g_base)) {
        std::fprintf(stderr, "cannot make the inputs under %s\n", qPrintable(g_base));
        return 1;
    }
    std::printf("load average before: %s\n", glim_bench::loadAverageLine().constData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("load average after: %s\n", glim_bench::loadAverageLine().constData());
    return 0;
}
