// The folder gallery on large inputs made in memory:
// - binding a 100,000-item folder to the gallery (target 150 ms), and its name-width scan against shaping every name;
// - painting one frame of the strip with every visible cell picture cached (target 8 ms);
// - the cell-picture cache after 20,000 distinct pictures arrived (bound 32 MiB).
#include "viewers/dirs/dirgallerydelegate.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/treemodel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QLoggingCategory>
#include <QThread>

namespace {

constexpr int kItems = 100000;

// nearLimit: names of about 80 pixels, each of which has to be measured whole; otherwise short names.
NodeFolderPtr flatFolder(int count, bool nearLimit = true)
{
    NodeFolderPtr root(new LocalFolderNode);
    root->path = QStringLiteral("/bench");
    root->name = QStringLiteral("bench");
    root->loadState = FolderLoadState::Read;
    root->children.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto* n = new LocalFileNode;
        // No name is wider than the limit, so the name-width scan looks at every one of them.
        n->name = nearLimit ? QStringLiteral("f%1.png").arg(i, 6, 10, QLatin1Char('0')) : QString::number(i);
        n->path = root->path + u'/' + n->name;
        n->size = quint64(i);
        n->parent = root.data();
        root->children.append(n);
    }
    return root;
}

QList<std::pair<TreeModelCol, QString>> columns()
{
    return {{TreeModelCol::Name, QStringLiteral("Name")}, {TreeModelCol::Size, QStringLiteral("Size")}};
}

QImage cellPicture()
{
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(QColor(30, 120, 200));
    return img;
}

void BM_GallerySetModel_100k(benchmark::State& state)
{
    TreeModel model;
    model.setRootNode(flatFolder(kItems, state.range(0) != 0), columns());
    DirGalleryView gallery;
    gallery.resize(1100, 760);
    gallery.show();
    for (auto _ : state) {
        gallery.setModel(&model, QStringLiteral("/bench"));
        benchmark::DoNotOptimize(gallery.stripRoot());
    }
    state.counters["items"] = kItems;
}

// The name-width scan alone over the same 100,000 near-limit names, against shaping every name whole (what the
// scan replaces) in the same run: arg 0 shapes whole, arg 1 scans.
void BM_NameWidthScan_100k(benchmark::State& state)
{
    NodeFolderPtr root = flatFolder(kItems);
    DirGalleryView gallery;
    const QFont font = gallery.stripView()->font();
    const QFontMetrics fm(font);
    const int limit = 80;
    int wide = 0;
    int shaped = 0;
    for (auto _ : state) {
        wide = 0;
        if (state.range(0) == 0) {
            for (const Node* n : root->children)
                wide += fm.horizontalAdvance(n->name) > limit ? 1 : 0;
            shaped = kItems;
        } else {
            NameWidthScan scan(font, limit);
            for (const Node* n : root->children)
                wide += scan.exceeds(n->name) ? 1 : 0;
            shaped = scan.shapedNames();
        }
        benchmark::DoNotOptimize(wide);
    }
    state.counters["wide"] = wide;
    state.counters["shaped"] = shaped;
    state.counters["name_px"] = fm.horizontalAdvance(root->children.first()->name);
}

void BM_GalleryStripFrame(benchmark::State& state)
{
    setCellImageLoader([](const QString&, bool, int, const CellCancelFlag&) { return cellPicture(); });
    TreeModel model;
    model.setRootNode(flatFolder(kItems), columns());
    DirGalleryView gallery;
    gallery.resize(1100, 760);
    gallery.setModel(&model, QStringLiteral("/bench"));
    gallery.show();
    QWidget* viewport = gallery.stripView()->viewport();
    // Paint until every visible cell has its picture.
    for (int i = 0; i < 200; ++i) {
        viewport->repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
        if (gallery.cellDelegate()->runningWorkers() == 0 && gallery.cellDelegate()->queuedRequests() == 0 &&
            gallery.cellDelegate()->isCached(QStringLiteral("/bench/f000000.png")))
            break;
    }
    for (auto _ : state)
        viewport->repaint();
    state.counters["cached_KiB"] = gallery.cellDelegate()->cacheCostKiB();
    setCellImageLoader({});
}

void BM_GalleryCacheBound(benchmark::State& state)
{
    QListView view;
    const QImage picture = cellPicture();
    int cost = 0;
    for (auto _ : state) {
        DirGalleryDelegate delegate(&view, nullptr);
        for (int i = 0; i < 20000; ++i)
            delegate.onCellImageReady(QStringLiteral("k%1").arg(i), QString(), picture, false);
        cost = delegate.cacheCostKiB();
        if (cost > delegate.cacheMaxCostKiB())
            state.SkipWithError("cache above its bound");
    }
    state.counters["cache_KiB"] = cost;
    state.counters["bound_KiB"] = DirGalleryDelegate::kCacheKiB;
}

} // namespace

BENCHMARK(BM_GallerySetModel_100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NameWidthScan_100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GalleryStripFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GalleryCacheBound)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    registerNodeMetaTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
