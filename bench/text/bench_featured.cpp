// The featured text view on a generated 3 MiB C++ source (the largest file it takes with the default threshold):
// the whole load from the host's post-load call until the last line is in the editor and highlighted, and the
// longest single reading step, which is how long the window cannot answer while the file fills in; and files of one
// line without a break opportunity against a line of words of the same length. Runs offscreen unless a display
// platform is set.
//
// The input is written at start into a private folder under $GLIM_BENCH_DIR or the temporary folder.

#include "benchstats.h"
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "viewers/text/FeaturedView/featuredsyntaxhighlighter.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/FeaturedView/textviewer4feature.h"
#include "viewers/text/FeaturedView/textviewpanel4feature.h"
#include "viewers/text/texthighlighting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kSize = qint64(3) << 20;

std::unique_ptr<QTemporaryDir> g_dir;
QString g_source;
QString g_words, g_hex, g_xml, g_xmlAsText;

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Classes with members, nested blocks, comments, strings and numbers, repeated with fresh names up to 3 MiB.
bool generate(const QString& path)
{
    QByteArray out;
    out.reserve(kSize + 4096);
    out += "// Generated source for the featured view benchmark.\n#include <string>\n#include <vector>\n\n";
    for (int n = 0; out.size() < kSize; ++n) {
        const QByteArray id = QByteArray::number(n);
        out += "/*\n * Worker " + id + ": keeps a queue of jobs and reports progress.\n */\n";
        out += "class Worker" + id + " : public Base {\npublic:\n";
        out += "    explicit Worker" + id + "(int capacity) : m_capacity(capacity) {}\n";
        out += "    int run(const std::vector<std::string>& jobs)\n    {\n        int done = 0;\n";
        out += "        for (const auto& job : jobs) {\n            if (job.empty())\n                continue;\n";
        out += "            if (job.size() > 0x" + QByteArray::number(n % 4096, 16) + ") {\n";
        out += "                report(\"job too large: \" + job, " + id + ");\n            } else {\n";
        out += "                done += process(job) ? 1 : 0; // counted only when it succeeds\n            }\n";
        out += "        }\n        return done * " + QByteArray::number(n % 97) + " / 3.5e0;\n    }\n\n";
        out += "private:\n    int m_capacity = " + QByteArray::number(n % 1000) + ";\n";
        out += "    std::string m_name = \"worker-" + id + "\";\n};\n\n";
    }
    out.truncate(kSize - 1);
    out += '\n';
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

struct Load {
    double seconds = -1; // -1: the view did not load
    double longestStepMs = 0;
    qint64 steps = 0;
    TextViewPanel4Feature* panel = nullptr;
};

// One load of `path` in a shown host until the last line is in: timed from the host's post-load call or, with
// `whole`, from the view's load (a small file's text goes in before the post-load call) until its highlighting is
// done too. `check` looks at the loaded panel before the view goes.
Load loadOnce(const QString& path, const QString& suffix, bool whole,
              const std::function<bool(TextViewPanel4Feature*)>& check)
{
    // What the last load left to delete goes before this one is timed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    Load load;
    ViewerContext ctx(path, suffix, QStringLiteral("Text"), 0, 1.0,
                      QVariantMap{{QStringLiteral("is_main_wnd"), false}});
    // The host's layout: the view above its control bar.
    QWidget host;
    host.resize(1100, 760);
    auto* outer = new QVBoxLayout(&host);
    auto* view = new TextViewer4Feature(&ctx);
    outer->addWidget(view, 1);
    auto* controlBar = new QHBoxLayout();
    outer->addLayout(controlBar);
    int loadState = 0;
    QObject::connect(view, &TextViewerBase::sigCmd, [&](view_command_type type, const QVariant& v) {
        if (type == VCT_StateChange)
            loadState = v.toInt();
    });
    host.show();
    QElapsedTimer total;
    QElapsedTimer stepTimer;
    total.start();
    stepTimer.start();
    view->load(controlBar);
    TextViewPanel4Feature* panel = view->sourcePanel();
    bool done = false;
    QObject::connect(panel, &TextViewPanel4Feature::sigFullyLoaded, [&] { done = true; });
    QObject::connect(panel, &TextViewPanel4Feature::sigLoadProgress, [&] {
        load.longestStepMs = std::max(load.longestStepMs, double(stepTimer.nsecsElapsed()) / 1e6);
        ++load.steps;
    });
    while (loadState == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (loadState != 1)
        return load;
    if (!whole) {
        total.start();
        done = false;
        load.longestStepMs = 0;
        load.steps = 0;
    }
    stepTimer.start();
    view->onPostLoaded();
    // One pass of the event loop runs at most one step (the next one is scheduled during it); a step's time
    // counts from the start of its pass, so whatever else the pass handled before it is included.
    while (!done) {
        stepTimer.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The highlighting slices that follow belong to a one-line file's load: they lay its line out again.
    while (whole && panel->featuredViewport()->highlighter()->isHighlighting())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    load.seconds = double(total.nsecsElapsed()) / 1e9;
    if (check && !check(panel))
        load.seconds = -1;
    return load;
}

void BM_FeaturedLoadHighlighted_3MiB(benchmark::State& state)
{
    glim_text::highlighting::repository(); // the definitions load once per process, not per file
    double longestStepMs = 0;
    qint64 steps = 0;
    for (auto _ : state) {
        // Highlighted: the last block carries formats from the highlighter.
        const Load load = loadOnce(g_source, QStringLiteral("cpp"), false, [](TextViewPanel4Feature* panel) {
            const QTextBlock last = panel->featuredViewport()->document()->lastBlock().previous();
            return panel->lineCount() >= 10000 && last.isValid() && !last.layout()->formats().isEmpty();
        });
        if (load.seconds < 0) {
            state.SkipWithError("the text is not loaded and highlighted");
            return;
        }
        state.SetIterationTime(load.seconds);
        longestStepMs = std::max(longestStepMs, load.longestStepMs);
        steps += load.steps;
    }
    state.counters["longest_step_ms"] = longestStepMs;
    state.counters["steps_per_load"] = double(steps) / double(state.iterations());
}

// Files of one line: 1 MB of hex digits and a 1.4 MB XML of 200,000 nested elements, neither with a break
// opportunity, each against a 1 MB line of words (the reference, which wraps between words) loaded just before it
// in the same round. Each line is cut at the view's limit, so all three lay out the same number of characters. The
// XML is also loaded as plain text (under a .txt name) in each round (the two in turns), for what its colours cost on
// their own.
void BM_FeaturedOneLine(benchmark::State& state)
{
    glim_text::highlighting::repository();
    std::vector<double> hexRatio, xmlRatio, wordsMs, longest, colourRatio;
    bool plainFirst = false;
    for (auto _ : state) {
        const Load words = loadOnce(g_words, QStringLiteral("txt"), true, {});
        const Load hex = loadOnce(g_hex, QStringLiteral("txt"), true, {});
        const Load words2 = loadOnce(g_words, QStringLiteral("txt"), true, {});
        plainFirst = !plainFirst;
        const Load plainBefore = plainFirst ? loadOnce(g_xmlAsText, QStringLiteral("txt"), true, {}) : Load{};
        const Load xml = loadOnce(g_xml, QStringLiteral("xml"), true, {});
        const Load plain = plainFirst ? plainBefore : loadOnce(g_xmlAsText, QStringLiteral("txt"), true, {});
        if (words.seconds <= 0 || hex.seconds < 0 || words2.seconds <= 0 || xml.seconds < 0 || plain.seconds <= 0) {
            state.SkipWithError("a one-line file did not load");
            return;
        }
        state.SetIterationTime(hex.seconds + xml.seconds);
        hexRatio.push_back(hex.seconds / words.seconds);
        xmlRatio.push_back(xml.seconds / words2.seconds);
        colourRatio.push_back(xml.seconds / plain.seconds);
        wordsMs.push_back((words.seconds + words2.seconds) * 500);
        longest.push_back(std::max(hex.longestStepMs, xml.longestStepMs));
    }
    state.counters["hex_over_words"] = glim_bench::quantile(hexRatio, 0.5);
    state.counters["xml_over_words"] = glim_bench::quantile(xmlRatio, 0.5);
    state.counters["xml_over_plain_xml"] = glim_bench::quantile(colourRatio, 0.5);
    state.counters["words_ms"] = glim_bench::quantile(wordsMs, 0.5);
    state.counters["longest_step_ms"] = glim_bench::quantile(longest, 0.5);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        state.counters["load_avg_1min"] = load[0];
}

} // namespace

BENCHMARK(BM_FeaturedLoadHighlighted_3MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FeaturedOneLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const QString base = qEnvironmentVariable("GLIM_BENCH_DIR", QDir::tempPath());
    g_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/glim-bench-featured-XXXXXX"));
    if (!g_dir->isValid())
        return 1;
    // The settings as Glim writes them (line numbers, minimap and wrap on), in the private folder.
    SettingsHelper* settings = SettingsHelper::init(false, 0);
    settings->loadStoresFrom(g_dir->filePath(QStringLiteral("user.ini")),
                             {MainStoreChoice::Kind::Ini, g_dir->filePath(QStringLiteral("config.ini"))});
    g_source = g_dir->filePath(QStringLiteral("generated.cpp"));
    g_words = g_dir->filePath(QStringLiteral("words.txt"));
    g_hex = g_dir->filePath(QStringLiteral("dump.txt"));
    g_xml = g_dir->filePath(QStringLiteral("nested.xml"));
    g_xmlAsText = g_dir->filePath(QStringLiteral("nested-xml.txt"));
    QByteArray words, hex;
    while (words.size() < (1 << 20))
        words += "a line of words ";
    while (hex.size() < (1 << 20))
        hex += "0123456789abcdef";
    const QByteArray xml = QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000);
    if (!generate(g_source) || !writeBytes(g_words, words) || !writeBytes(g_hex, hex) || !writeBytes(g_xml, xml) ||
        !writeBytes(g_xmlAsText, xml)) {
        std::fprintf(stderr, "cannot write the input under %s\n", qPrintable(base));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset();
    return 0;
}
