// The icons by suffix arriving after a 1,000-file folder's rows are on screen: a shown tree view over the listing's
// own model gets icons of the generic one's size, and the time runs from the change until the interface thread has
// nothing left to do for it (the rows repainted, the header's fit if any). Each iteration swaps between two icon sets
// of one size, so each one is a real change. The reference is the rows' plain repaint in the same run.
#include "applicationlook.h"
#include "benchfolder.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/nodes.h"
#include "viewers/dirs/treemodel.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFileIconProvider>
#include <QPixmap>

#include <memory>

namespace {
constexpr int kFiles = 1000;
const char* const kSuffixes[] = {"txt", "png", "cpp", "md", "json", "pdf", "zip", "html"};

struct Listing {
    TreeModel model;
    DirTreeView view;
    int painted = 0;

    Listing()
    {
        const NodeFolderPtr root = benchFolder(kFiles, [](int i) {
            return QStringLiteral("a file name of some length %1.%2").arg(i).arg(kSuffixes[i % 8]);
        });
        model.setRootNode(root, {{TreeModelCol::Name, QStringLiteral("Name")},
                                 {TreeModelCol::Size, QStringLiteral("Size")},
                                 {TreeModelCol::Type, QStringLiteral("Type")},
                                 {TreeModelCol::Modified, QStringLiteral("Modified")}});
        view.setModel(&model);
        QObject::connect(&view, &DirTreeView::sigRowsPainted, [this] { ++painted; });
        view.resize(900, 700);
        view.show();
        settle();
    }

    // Until a paint came and nothing is left to run.
    void settle()
    {
        const int before = painted;
        while (painted == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        while (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents)) {
        }
    }
};

QHash<QString, QIcon> iconSet(const QColor& color)
{
    QHash<QString, QIcon> icons;
    int hue = 0;
    for (const char* suffix : kSuffixes) {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor::fromHsv((color.hue() + hue) % 360, 200, 200));
        hue += 40;
        icons.insert(QString::fromLatin1(suffix), QIcon(pixmap));
    }
    return icons;
}

void BM_TreeIconsArrive_1k(benchmark::State& state)
{
    Listing listing;
    const QHash<QString, QIcon> sets[] = {iconSet(Qt::red), iconSet(Qt::blue)};
    int which = 0;
    for (auto _ : state) {
        listing.model.setFileIcons(sets[which ^= 1]);
        listing.settle();
    }
}

void BM_TreeRowsRepaint_1k(benchmark::State& state)
{
    Listing listing;
    for (auto _ : state) {
        listing.view.viewport()->update();
        listing.settle();
    }
}

} // namespace

BENCHMARK(BM_TreeRowsRepaint_1k)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_TreeIconsArrive_1k)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    return runInApplicationLook(argc, argv, registerNodeMetaTypes);
}
