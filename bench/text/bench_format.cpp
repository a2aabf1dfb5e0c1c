// Formatting and search of the featured view on a generated 3 MiB JSON document (one line, as minified files come):
// the parse and indented serialisation alone, the whole run on its own thread until the result is back on the
// user-interface thread, the UI-thread part that takes the editor's text, the same for 3 MiB of XML, and one
// rebuild of the capped hit list for a query with more than 5000 hits in the formatted text. Runs offscreen unless a
// display platform is set.

#include "uikit/widgets/findbar.h"
#include "viewers/text/FeaturedView/featuredsearch.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/FeaturedView/formattask.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qsizetype kTarget = 3 * 1024 * 1024;

QByteArray g_json;
QByteArray g_xml;

// Records of the shapes real API dumps have: nested objects and arrays, escapes, non-ASCII text, numbers.
QByteArray generateJson()
{
    QByteArray out = "[";
    out.reserve(kTarget + 1024);
    for (int i = 0; out.size() < kTarget; ++i) {
        if (i)
            out += ',';
        out += R"({"id":)" + QByteArray::number(1000000 + i) + R"(,"name":"item )" + QByteArray::number(i) +
               R"(","price":)" + QByteArray::number(i * 0.25, 'f', 2) +
               R"(,"active":true,"tags":["alpha","beta","gamma"],"note":"caf\u00e9 \"quoted\" )"
               "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
               R"(","owner":{"id":)" +
               QByteArray::number(i % 977) + R"(,"email":"user)" + QByteArray::number(i % 977) +
               R"(@example.org","roles":[]},"history":[{"t":1700000000,"v":null},{"t":1700000600,"v":-3.5e-2}]})";
    }
    out += ']';
    return out;
}

QByteArray generateXml()
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><catalog>";
    out.reserve(kTarget + 1024);
    for (int i = 0; out.size() < kTarget; ++i)
        out += "<item id=\"" + QByteArray::number(i) + "\" active=\"true\"><name>item " + QByteArray::number(i) +
               "</name><price currency=\"EUR\">" + QByteArray::number(i * 0.25, 'f', 2) +
               "</price><note>caf\xC3\xA9 &amp; more \xE2\x82\xAC</note><tags><tag>alpha</tag><tag>beta</tag></tags>"
               "<empty/></item>";
    out += "</catalog>";
    return out;
}

void formatDirect(benchmark::State& state, const QByteArray& input, bool isJson)
{
    qsizetype outSize = 0;
    for (auto _ : state) {
        FormatResult r;
        FormatTask::format(input, isJson, r);
        if (!r.ok) {
            state.SkipWithError("the generated input did not format");
            return;
        }
        outSize = r.text.size();
        benchmark::DoNotOptimize(r.text.constData());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
    state.counters["in_MiB"] = double(input.size()) / (1024 * 1024);
    state.counters["out_MiB"] = double(outSize) / (1024 * 1024);
}

void BM_FormatJson_3MiB(benchmark::State& state)
{
    formatDirect(state, g_json, true);
}

void BM_FormatXml_3MiB(benchmark::State& state)
{
    formatDirect(state, g_xml, false);
}

// From the start of the run until the result is handed back on this thread, as the viewer gets it.
void BM_FormatJsonThreaded_3MiB(benchmark::State& state)
{
    QObject owner;
    for (auto _ : state) {
        QEventLoop loop;
        bool ok = false;
        glim_text::startFormatTask(g_json, true, &owner, [&](QSharedPointer<FormatResult> r) {
            ok = r->ok;
            loop.quit();
        });
        loop.exec();
        if (!ok) {
            state.SkipWithError("the threaded run failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_json.size());
}

// The part on the user-interface thread before the run: the editor's text as UTF-8.
void BM_FormatInputFromEditor_3MiB(benchmark::State& state)
{
    FeaturedViewport view;
    view.init();
    view.setPlainText(QString::fromUtf8(g_json));
    for (auto _ : state) {
        const QByteArray input = glim_text::formatInput(&view);
        benchmark::DoNotOptimize(input.constData());
    }
}

// One rebuild of the highlighted hits for a query found far more often than the cap ("id" in every record), on the
// formatted page (short lines; the source page cuts a minified line at the per-line limit anyway).
void BM_SearchCappedRebuild_Formatted(benchmark::State& state)
{
    FormatResult formatted;
    FormatTask::format(g_json, true, formatted);
    QWidget host;
    auto* view = new FeaturedViewport(&host);
    view->init();
    view->setPlainText(QString::fromUtf8(formatted.text));
    state.counters["lines"] = view->document()->blockCount();
    auto* bar = new FindBar(&host);
    FeaturedSearch search(
        &host, [view] { return view; }, [bar] { return bar; });
    bool caseSensitive = false;
    for (auto _ : state) {
        // Flipping the case flag changes the cache key, so every step rebuilds the list.
        caseSensitive = !caseSensitive;
        search.search(QStringLiteral("\"id\""), caseSensitive);
        if (search.state().hitSelections.size() != FeaturedSearch::MaxHits) {
            state.SkipWithError("expected a full hit list");
            return;
        }
    }
}

// The same on one 1 MiB line (a minified file shown with a raised per-line limit). Nearly all of it is the editor
// placing the 5000 extra selections on the one long line, not the collecting.
void BM_SearchCappedRebuild_OneLine1MiB(benchmark::State& state)
{
    QWidget host;
    auto* view = new FeaturedViewport(&host);
    view->init();
    view->setPlainText(QString::fromUtf8(g_json.left(1024 * 1024)));
    auto* bar = new FindBar(&host);
    FeaturedSearch search(
        &host, [view] { return view; }, [bar] { return bar; });
    bool caseSensitive = false;
    for (auto _ : state) {
        caseSensitive = !caseSensitive;
        search.search(QStringLiteral("\"id\""), caseSensitive);
        if (search.state().hitSelections.size() != FeaturedSearch::MaxHits) {
            state.SkipWithError("expected a full hit list");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_FormatJson_3MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FormatJsonThreaded_3MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FormatInputFromEditor_3MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FormatXml_3MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SearchCappedRebuild_Formatted)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchCappedRebuild_OneLine1MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    g_json = generateJson();
    g_xml = generateXml();
    std::printf("input: %.2f MiB JSON, %.2f MiB XML\n", double(g_json.size()) / (1024 * 1024),
                double(g_xml.size()) / (1024 * 1024));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
