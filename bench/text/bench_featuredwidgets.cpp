// The featured editor's own widgets: one minimap drawing scrolled to the middle of documents of 1 000 to 100 000
// lines (it draws only the rows that fit, so its cost must not grow with the document), and re-highlighting a C++
// document with whitespace display off and on (the blank-run pass on top of the library's highlighting).
// Runs offscreen unless a display platform is set.

#include "viewers/text/FeaturedView/featuredminimapwidget.h"
#include "viewers/text/FeaturedView/featuredsyntaxhighlighter.h"
#include "viewers/text/FeaturedView/featuredviewport.h"

#include <QApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString cppLines(int count)
{
    QString text;
    text.reserve(count * 48);
    for (int i = 0; i < count; ++i) {
        if (i % 8 == 0)
            text += QStringLiteral("int function_%1(int value)\n{\n").arg(i);
        else if (i % 8 == 7)
            text += QStringLiteral("}\n");
        else
            text += QStringLiteral("\tvalue += call(\"text %1\", value) * 3;  // note\n").arg(i);
    }
    return text;
}

void BM_MinimapPaintAtTheMiddle(benchmark::State& state)
{
    const int lines = int(state.range(0));
    QWidget host;
    host.resize(1000, 800);
    auto* view = new FeaturedViewport(&host);
    view->setGeometry(0, 0, 800, 800);
    view->init();
    view->setSyntaxForFile(QStringLiteral("bench.cpp"));
    view->updateTheme(0, QString());
    view->setPlainText(cppLines(lines));
    auto* minimap = new FeaturedMinimapWidget(view, 1.0, 1.0, &host);
    minimap->setGeometry(800, 0, 200, 800);
    host.show();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    QImage image(minimap->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        FeaturedMinimapWidget::PaintEventData data;
        data.linePitch = 5;
        minimap->paintEvent4Doc(painter, data);
        benchmark::DoNotOptimize(data.endBlock);
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_MinimapPaintAtTheMiddle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RehighlightWhitespace(benchmark::State& state)
{
    const bool whitespace = state.range(0) != 0;
    FeaturedViewport view;
    view.init();
    view.setSyntaxForFile(QStringLiteral("bench.cpp"));
    view.updateTheme(0, QString());
    view.setPlainText(cppLines(5000));
    view.highlighter()->setShowWhitespace(whitespace);
    for (auto _ : state)
        view.highlighter()->rehighlight();
    state.counters["lines/s"] = benchmark::Counter(5000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RehighlightWhitespace)->ArgName("whitespace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
