// The first paint of a folder listing's visible rows with the application's style: a tree view over a 1,000-row
// model of names, sizes, types and dates, painted into an image. Each iteration paints a new view, so the cost
// of a first frame is what is timed, not a warm repaint.
#include "applicationlook.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>

#include <memory>

namespace {
constexpr int kRows = 1000;

std::unique_ptr<QStandardItemModel> makeModel()
{
    auto model = std::make_unique<QStandardItemModel>(kRows, 5);
    model->setHorizontalHeaderLabels({"Name", "Size", "Type", "Modified", "Permissions"});
    for (int r = 0; r < kRows; ++r) {
        model->setItem(r, 0, new QStandardItem(QStringLiteral("a file name of some length %1.txt").arg(r)));
        auto* size = new QStandardItem(QStringLiteral("%1 KiB").arg(r * 37 % 9999));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->setItem(r, 1, size);
        model->setItem(r, 2, new QStandardItem(QStringLiteral("Plain text document")));
        model->setItem(
            r, 3, new QStandardItem(QStringLiteral("2026-12-%1 13:%2").arg(r % 28 + 1).arg(r % 60, 2, 10, QChar('0'))));
        model->setItem(r, 4, new QStandardItem(QStringLiteral("rw-r--r--")));
    }
    return model;
}

void BM_FolderRowsFirstPaint(benchmark::State& state)
{
    const auto model = makeModel();
    QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        QTreeView view;
        view.setRootIsDecorated(false);
        view.setUniformRowHeights(true);
        view.setModel(model.get());
        view.resize(image.size());
        view.header()->resizeSection(0, 300);
        view.ensurePolished();
        state.ResumeTiming();
        image.fill(Qt::white);
        QPainter painter(&image);
        view.viewport()->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_FolderRowsFirstPaint)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    return runInApplicationLook(argc, argv);
}
