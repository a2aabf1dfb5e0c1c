// The featured text view on a generated 3 MiB C++ source (the largest file it takes with the default threshold):
// the whole load from the host's post-load call until the last line is in the editor and highlighted, and the
// longest single reading step, which is how long the window cannot answer while the file fills in. Runs offscreen
// unless a display platform is set.
//
// The input is written at start into a private folder under $GLIM_BENCH_DIR or the temporary folder.

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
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
#include <memory>

namespace {

constexpr qint64 kSize = qint64(3) << 20;

std::unique_ptr<QTemporaryDir> g_dir;
QString g_source;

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

void BM_FeaturedLoadHighlighted_3MiB(benchmark::State& state)
{
    glim_text::highlighting::repository(); // the definitions load once per process, not per file
    double longestStepMs = 0;
    qint64 steps = 0;
    for (auto _ : state) {
        ViewerContext ctx(g_source, QStringLiteral("cpp"), QStringLiteral("Text"), 0, 1.0,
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
        view->load(controlBar);
        while (loadState == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (loadState != 1) {
            state.SkipWithError("the view did not load");
            return;
        }
        TextViewPanel4Feature* panel = view->sourcePanel();
        bool done = false;
        QElapsedTimer stepTimer;
        QObject::connect(panel, &TextViewPanel4Feature::sigFullyLoaded, [&] { done = true; });
        QObject::connect(panel, &TextViewPanel4Feature::sigLoadProgress, [&] {
            longestStepMs = std::max(longestStepMs, double(stepTimer.nsecsElapsed()) / 1e6);
            ++steps;
        });
        QElapsedTimer total;
        total.start();
        stepTimer.start();
        view->onPostLoaded();
        // One pass of the event loop runs at most one step (the next one is scheduled during it); a step's time
        // counts from the start of its pass, so whatever else the pass handled before it is included.
        while (!done) {
            stepTimer.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const double seconds = double(total.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);

        // Highlighted: the last block carries formats from the highlighter.
        const QTextBlock last = panel->featuredViewport()->document()->lastBlock().previous();
        if (panel->lineCount() < 10000 || !last.isValid() || last.layout()->formats().isEmpty()) {
            state.SkipWithError("the text is not loaded and highlighted");
            return;
        }
    }
    state.counters["longest_step_ms"] = longestStepMs;
    state.counters["steps_per_load"] = double(steps) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_FeaturedLoadHighlighted_3MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
    if (!generate(g_source)) {
        std::fprintf(stderr, "cannot write the input under %s\n", qPrintable(base));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset();
    return 0;
}
