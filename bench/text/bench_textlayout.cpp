// The text views' layout of lines holding long grapheme clusters (a letter followed by thousands of marks), next to
// ordinary text of the same length: one line of the chunked view at its default limit of 10,000 characters, with
// the layout as the view makes it and, for comparison, as one unsplit run; and the featured view's document of 14
// lines of a letter and 100,000 marks, every block laid out as its minimap has them; and what the look for such
// clusters costs ordinary text. Runs offscreen unless a display platform is set.

#include "viewers/text/ChunkView/chunkviewport.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/FeaturedView/textviewpanel4feature.h"
#include "viewers/text/clusterslices.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLoggingCategory>
#include <QTextBlock>
#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 0: ASCII letters; 1: "a" and combining acute accents; 2: alef and sheva (Hebrew); 3: the accents as one run.
QString lineOf(int kind, qsizetype length)
{
    switch (kind) {
    case 0:
        return QString(length, QLatin1Char('a'));
    case 2:
        return QString(QChar(0x05D0)) + QString(length - 1, QChar(0x05B0));
    default:
        return QStringLiteral("a") + QString(length - 1, QChar(0x0301));
    }
}

void BM_ChunkLineLayout(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString text = lineOf(kind, 10000);
    ChunkViewport viewport;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    const QFont font = viewport.font();
    for (auto _ : state) {
        std::unique_ptr<QTextLayout> layout;
        if (kind == 3) {
            layout = std::make_unique<QTextLayout>(text, font);
            layout->setTextOption(option);
            layout->beginLayout();
            layout->createLine();
            layout->endLayout();
        } else {
            layout.reset(viewport.createTextLayout(text, font, option, QPointF(), {}));
        }
        benchmark::DoNotOptimize(layout->lineAt(0).naturalTextWidth());
    }
    state.counters["chars/s"] =
        benchmark::Counter(double(text.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChunkLineLayout)
    ->ArgName("plain_marks_hebrew_unsplit")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

void BM_FeaturedMarksDocument(benchmark::State& state)
{
    const int kind = int(state.range(0));
    QString text;
    for (int i = 0; i < 14; ++i)
        text += lineOf(kind, 100001) + QLatin1Char('\n');
    for (auto _ : state) {
        TextViewPanel4Feature panel;
        panel.setCommonProperties(false, false, 1.0, 12, 262144, false, 1.0);
        panel.resize(800, 600);
        panel.resetText(text);
        QTextDocument* doc = panel.featuredViewport()->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            benchmark::DoNotOptimize(doc->documentLayout()->blockBoundingRect(b).height());
    }
    state.counters["chars/s"] =
        benchmark::Counter(double(text.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeaturedMarksDocument)
    ->ArgName("plain_marks_hebrew")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

// What ordinary text pays for the look for long clusters, on a first step's 64 KiB: ASCII prose, where no stretch
// is looked at, and Cyrillic prose, where every line's clusters are walked.
void BM_LongClusterScan(benchmark::State& state)
{
    const QString word =
        state.range(0) == 0 ? QStringLiteral("words ") : QStringLiteral("\u0441\u043b\u043e\u0432\u0430 ");
    QString text;
    while (text.size() < 65536)
        text += (text.size() % 80 < 6) ? QStringLiteral("\n") : word;
    for (auto _ : state)
        benchmark::DoNotOptimize(glim_text::longClusterSlices(text).size());
    state.counters["chars/s"] =
        benchmark::Counter(double(text.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LongClusterScan)->ArgName("ascii_cyrillic")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
