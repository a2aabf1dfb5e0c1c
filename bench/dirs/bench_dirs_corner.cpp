// A whole paint of the folder tree with both scroll bars, as at its first frame: the tree (the style paints the scroll
// bars' corner in the corner only) against the same tree whose corner the style paints over the whole view, in turn
// in each iteration, so a drift of the machine falls on both.
// Argument 0: the global thread pool's threads expire as soon as they are idle, as at a first frame, where none is
// waiting yet; 1: its threads wait for work as usual. Counters: ours_us, whole_us (medians) and ratio (ours / whole,
// pair by pair).
#include "applicationlook.h"
#include "benchfolder.h"
#include "benchstats.h"
#include "uikit/themes/materialstyle.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/nodes.h"
#include "viewers/dirs/treemodel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace {
constexpr int kFiles = 1000;

// The application's style, given the whole view as the corner's rectangle: its fill and lines over all of it.
struct WholeViewCorner : QProxyStyle {
    WholeViewCorner() : QProxyStyle(new MaterialStyle) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_PanelScrollAreaCorner || !option || !widget)
            return QProxyStyle::drawPrimitive(element, option, painter, widget);
        QStyleOption whole(*option);
        whole.rect = widget->rect();
        QProxyStyle::drawPrimitive(element, &whole, painter, widget);
    }
};

void BM_TreePaintWithCorner_1k(benchmark::State& state)
{
    const NodeFolderPtr root =
        benchFolder(kFiles, [](int i) { return QStringLiteral("Entry_%1.txt").arg(i, 6, 10, QLatin1Char('0')); });
    const QList<std::pair<TreeModelCol, QString>> columns{{TreeModelCol::Name, QStringLiteral("Name")},
                                                          {TreeModelCol::Size, QStringLiteral("Size")},
                                                          {TreeModelCol::Type, QStringLiteral("Type")},
                                                          {TreeModelCol::Created, QStringLiteral("Created")},
                                                          {TreeModelCol::Modified, QStringLiteral("Modified")}};
    TreeModel ourModel;
    TreeModel wholeModel;
    ourModel.setRootNode(root, columns);
    wholeModel.setRootNode(root, columns);
    DirTreeView ours;
    DirTreeView whole;
    WholeViewCorner wholeStyle;
    whole.setStyle(&wholeStyle);
    ours.setModel(&ourModel);
    whole.setModel(&wholeModel);
    for (DirTreeView* view : {&ours, &whole}) {
        // The viewer's minimum widths, wider together than the view: both scroll bars show, as in a
        // 1,000-file folder's window.
        view->updateDPR(1.0);
        view->resize(600, 732);
        view->show();
    }
    QCoreApplication::processEvents();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int expiry = pool->expiryTimeout();
    if (state.range(0) == 0)
        pool->setExpiryTimeout(0);
    const auto paint = [](DirTreeView& view) {
        QElapsedTimer t;
        t.start();
        view.repaint();
        return double(t.nsecsElapsed()) / 1e3;
    };
    std::vector<double> ourTimes, wholeTimes, ratios;
    bool turn = false;
    for (auto _ : state) {
        double a = 0, b = 0;
        if ((turn = !turn)) {
            a = paint(ours);
            b = paint(whole);
        } else {
            b = paint(whole);
            a = paint(ours);
        }
        ourTimes.push_back(a);
        wholeTimes.push_back(b);
        ratios.push_back(a / b);
        state.SetIterationTime(a / 1e6);
    }
    pool->setExpiryTimeout(expiry);
    state.counters["ours_us"] = median(ourTimes);
    state.counters["whole_us"] = median(wholeTimes);
    state.counters["ratio"] = median(ratios);
}

} // namespace

BENCHMARK(BM_TreePaintWithCorner_1k)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

int main(int argc, char** argv)
{
    return runInApplicationLook(argc, argv, registerNodeMetaTypes);
}
