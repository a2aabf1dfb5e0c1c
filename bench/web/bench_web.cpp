// The web viewer's speed: converting a 1 MB Markdown file into its page (target 100 ms), loading and rendering a
// Markdown page in the engine (target 2 s, offscreen), and a cold start of a process that shows one (target 1 s).
// GlimViewer's own cold start to its first Markdown page (the engine comes with the web module on that first page)
// is measured too, spawn to the page's first contentful paint in its log.
// Run offscreen: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 (as root) build/bench/bench_web
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/web/htmlviewer.h"
#include "viewers/web/markdownpage.h"
#include "viewers/web/markdownworker.h"
#include "viewers/web/previewscheme.h"
#include "viewers/web/webpage.h"
#include "viewers/web/webresources.h"

#include "benchenv.h"
#include "benchstats.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// About 1 MB of varied Markdown: headings, lists, tables, code, emphasis, links.
QByteArray oneMegabyte()
{
    QByteArray out;
    int n = 0;
    while (out.size() < 1024 * 1024) {
        ++n;
        out += "## Section " + QByteArray::number(n) +
               "\n\nSome *emphasis*, **strong**, `code` and a [link](https://example.org/" + QByteArray::number(n) +
               "). A </script> too, and H~2~O with ==marks==.\n\n- item one\n- item two\n  - nested\n\n"
               "| a | b |\n|---|---|\n| 1 | 2 |\n\n```cpp\nint f(int x) { return x * " +
               QByteArray::number(n) + "; }\n```\n\n";
    }
    return out;
}

QString writeScratch(const QString& name, const QByteArray& bytes)
{
    const QString path = scratch().path() + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

void setUpProcess()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SettingsHelper* s = SettingsHelper::init(false, 0);
    s->loadStoresFrom(scratch().path() + QStringLiteral("/user.ini"),
                      {MainStoreChoice::Kind::Ini, scratch().path() + QStringLiteral("/config.ini")});
    static auto repository = glim_text::highlighting::makeRepositoryHolder(scratch().path() + QStringLiteral("/"));
    glim_web::registerPageResources();
}

// Shows one Markdown file in a viewer and returns when its page has rendered; false on a time-out.
bool showMarkdownOnce(const QString& path)
{
    QVariantMap props;
    props.insert(QStringLiteral("is_main_wnd"), false);
    ViewerContext ctx(path, QStringLiteral("md"), QStringLiteral("HTML"), 0, 1.0, props);
    QWidget window;
    window.resize(1000, 760);
    auto* outer = new QVBoxLayout(&window);
    auto* controlBar = new QHBoxLayout();
    auto* viewer = new HtmlViewer(&window);
    outer->addWidget(viewer, 1);
    outer->addLayout(controlBar);
    window.show();
    attachViewerContext(viewer, controlBar, &ctx);
    bool rendered = false;
    QElapsedTimer t;
    t.start();
    while (!rendered && t.elapsed() < 30000) {
        if (viewer->isWebLoaded()) {
            bool answered = false;
            viewer->page()->runJavaScript(QStringLiteral("window.glimRenderState === 'rendered'"),
                                          QWebEngineScript::MainWorld, [&](const QVariant& v) {
                                              rendered = v.toBool();
                                              answered = true;
                                          });
            if (!QTest::qWaitFor([&] { return answered; }, 5000))
                return false;
        }
        if (!rendered)
            QTest::qWait(5);
    }
    return rendered;
}

void BM_ConvertOneMegabyteMarkdown(benchmark::State& state)
{
    setUpProcess();
    const QString path = writeScratch(QStringLiteral("one-mb.md"), oneMegabyte());
    for (auto _ : state) {
        auto* worker = new MarkdownWorker();
        worker->setPath(path);
        QString page;
        QObject::connect(worker, &AbstractWorker::sigFinished, [&](const QVariant& v) { page = v.toString(); });
        worker->run();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (page.isEmpty())
            state.SkipWithError("no page written");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ConvertOneMegabyteMarkdown)->Unit(benchmark::kMillisecond);

void BM_BuildPageOnly(benchmark::State& state)
{
    glim_web::MarkdownPageInput in;
    QFile tpl(QStringLiteral(":/md_preview.html"));
    setUpProcess();
    tpl.open(QIODevice::ReadOnly);
    in.templateHtml = tpl.readAll();
    in.markdown = oneMegabyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(glim_web::buildMarkdownPage(in));
    state.SetBytesProcessed(state.iterations() * in.markdown.size());
}
BENCHMARK(BM_BuildPageOnly)->Unit(benchmark::kMillisecond);

// Reference: copying the same megabyte with cp, the floor for anything that reads and writes the file.
void BM_ReferenceCp(benchmark::State& state)
{
    const QString path = writeScratch(QStringLiteral("ref.md"), oneMegabyte());
    for (auto _ : state) {
        QProcess cp;
        cp.start(QStringLiteral("cp"), {path, path + QStringLiteral(".copy")});
        cp.waitForFinished(-1);
    }
}
BENCHMARK(BM_ReferenceCp)->Unit(benchmark::kMillisecond);

void BM_PageLoadAndRender(benchmark::State& state)
{
    setUpProcess();
    if (!glim_web::pageLibrariesAvailable()) {
        state.SkipWithError("page libraries missing");
        return;
    }
    QByteArray md;
    for (int i = 0; i < 40; ++i)
        md += "## Part " + QByteArray::number(i) +
              "\n\nText with $x^2$ and :tada: and **bold**.\n\n```cpp\nint x;\n```\n\n";
    const QString path = writeScratch(QStringLiteral("page.md"), md);
    showMarkdownOnce(path); // the engine's own start is the cold-start figure's, not this one's
    for (auto _ : state) {
        if (!showMarkdownOnce(path))
            state.SkipWithError("page did not render in 30 s");
    }
}
BENCHMARK(BM_PageLoadAndRender)->Unit(benchmark::kMillisecond)->Iterations(5);

// A fresh process: application, engine and first Markdown page until rendered.
void BM_ColdStartFirstPage(benchmark::State& state)
{
    const QString path = writeScratch(QStringLiteral("cold.md"), "# Cold start\n\nHello **world**.\n");
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cold-start"), path});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            state.SkipWithError("cold start failed");
    }
}
BENCHMARK(BM_ColdStartFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// GlimViewer in its own folders, from the spawn to its first Markdown page on the screen: the page reports its first
// contentful paint to the log, which comes after the load's end ("markdown loadFinished", also counted). Runs
// alternate with no other program; one unmeasured start first writes the settings. Medians of the runs:
//   painted_ms    spawn to the first contentful paint (target: at most 600)
//   loaded_ms     spawn to the load's end
void BM_ViewerColdStartFirstPage(benchmark::State& state)
{
    const QString path = writeScratch(QStringLiteral("viewer-cold.md"), "# Cold start\n\nHello **world**.\n");
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* dir : {"tmp", "data", "config", "cache", "home", "emu", "run"})
        QDir(root.path()).mkpath(QString::fromLatin1(dir));
    QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("HOME", root.filePath("home"));
    env.insert("TMPDIR", root.filePath("tmp"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_CACHE_HOME", root.filePath("cache"));
    env.insert("GLIM_RUNTIME_DIR", root.filePath("run"));
    env.insert("GLIM_EMU_ROOT", root.filePath("emu"));
    const QString log = glim_bench::programLog(env);
    struct Times {
        double loaded = -1;
        double painted = -1;
    };
    const auto once = [&]() -> Times {
        QFile::remove(log);
        QProcess viewer;
        viewer.setProcessEnvironment(env);
        viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        viewer.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        viewer.start(QStringLiteral(GLIM_BIN_DIR "/GlimViewer"), {path});
        Times times;
        while (t.elapsed() < 30000 && viewer.state() != QProcess::NotRunning) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray text = f.readAll();
                const double now = double(t.nsecsElapsed()) / 1e6;
                if (times.loaded < 0 && text.contains("markdown loadFinished"))
                    times.loaded = now;
                if (text.contains("first contentful paint")) {
                    times.painted = now;
                    break;
                }
            }
            viewer.waitForFinished(2);
        }
        viewer.terminate();
        if (!viewer.waitForFinished(5000)) {
            viewer.kill();
            viewer.waitForFinished(5000);
        }
        return times;
    };
    once();
    std::vector<double> painted, loaded;
    for (auto _ : state) {
        const Times times = once();
        if (times.painted < 0) {
            // The program's own reason, such as the engine's sandbox refused to a root user.
            QFile f(log);
            QByteArray why;
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray text = f.readAll();
                const qsizetype at = text.lastIndexOf(" ERROR ");
                if (at >= 0)
                    why = text.mid(at + 1, text.indexOf('\n', at) - at - 1);
            }
            QByteArray message = "no painted page within 30 s";
            if (!why.isEmpty())
                message += ": " + why;
            state.SkipWithError(message.constData());
            return;
        }
        state.SetIterationTime(times.painted / 1000.0);
        painted.push_back(times.painted);
        loaded.push_back(times.loaded);
    }
    state.counters["painted_ms"] = median(painted);
    state.counters["painted_q1"] = glim_bench::quantile(painted, 0.25);
    state.counters["painted_q3"] = glim_bench::quantile(painted, 0.75);
    state.counters["loaded_ms"] = median(loaded);
}
BENCHMARK(BM_ViewerColdStartFirstPage)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    glim_web::registerPreviewScheme();
    if (argc == 3 && std::strcmp(argv[1], "--cold-start") == 0) {
        QApplication app(argc, argv);
        setUpProcess();
        return showMarkdownOnce(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
