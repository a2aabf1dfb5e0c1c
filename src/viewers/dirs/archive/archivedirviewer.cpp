/*
 * Shows an archive's entries once a worker has listed them, and turns a chosen entry into a
 * request for a separate window. loadImpl starts the worker before the views are built; the result
 * arrives in onContentParsed, which fills the model and reports state 1, or passes on the error
 * text and reports state 2. Icons follow through onIcons and may be held back until the rows are
 * painted. Opening from openSelectedItem and from a mouse selection with Alt and Shift both end in
 * openEntrySeparated.
 */
#include "viewers/dirs/archive/archivedirviewer.h"

#include "framework/resolvers/archivepaths.h"
#include "framework/resolvers/sevenzip.h"
#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "viewers/dirs/archive/archiveworker.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/treemodel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <utility>

namespace {

// Looks the text up in the FilePropertyController context, so Name, Size and Modified use the
// translations kept there, while Packed and Ratio go through trDirViewer.
QString trProp(const char* text)
{
    return QCoreApplication::translate("FilePropertyController", text);
}

} // namespace

ArchiveDirViewer::ArchiveDirViewer(ViewerContext* ctx) : DirViewerBase(ctx)
{
    qCDebug(lcDirArchive) << "[dir.archive]" << this;
}

ArchiveDirViewer::~ArchiveDirViewer()
{
    qCDebug(lcDirArchive) << "[dir.archive]"
                          << "~" << this;
}

void ArchiveDirViewer::init()
{
    qCDebug(lcDirArchive) << "[dir.archive]"
                          << "init";
}

void ArchiveDirViewer::loadImpl(QHBoxLayout* controlBar)
{
    // 7-Zip lists the archive while the views are made; the listing comes through the event loop, after them.
    sortOption = storedSortOption();
    worker = new ArchiveWorker(this);
    worker->setPath(ctx ? ctx->path() : QString());
    // The worker needs the stored order and its connections before run, since the listing is
    // sorted for this column as it arrives.
    worker->setSortColumn(sortOption);
    worker->setIconsAfterRows(true);
    connect(worker, &AbstractWorker::sigFinished, this, &ArchiveDirViewer::onContentParsed);
    connect(worker, &ArchiveWorker::sigIcons, this, &ArchiveDirViewer::onIcons);
    worker->run();
    DirViewerBase::loadImpl(controlBar);
    readyModel = new TreeModel(this);
    // The header's first measure of its texts loads the font database (6 ms in a fresh process): done now, while 7-Zip
    // lists, rather than once its listing has come.
    QFontMetrics(treeView->header()->font()).height();
}

void ArchiveDirViewer::initCtrlbar(QHBoxLayout*)
{
    qCDebug(lcDirArchive) << "[dir.archive]"
                          << "initCtrlbar";
    // Nothing is selected yet; onSelectionChanged and afterViewChanged enable it once there is a
    // path.
    actions.action(DirActionId::OpenInGlim)->setEnabled(false);
}

QSize ArchiveDirViewer::getPreferredSize()
{
    const double ratio = ctx ? ctx->devicePixelRatio() : 1.0;
    // A 4:3 window scaled by the pixel ratio: 850 by 638 at 1.0, and 1275 by 956 at 1.5, after
    // rounding.
    return QSizeF(850 * ratio, 850 * ratio * 3 / 4).toSize();
}

void ArchiveDirViewer::onContentParsed(const QVariant& result)
{
    // An invalid result and a null root both count as failure.
    const NodeFolderPtr root = result.isValid() ? result.value<NodeFolderPtr>() : NodeFolderPtr();
    if (!root) {
        GLIM_ERROR(lcDirArchive) << worker->errorText();
        // The reason goes to the window before it falls back to its property page.
        if (!worker->errorText().isEmpty())
            emit sigCmd(VCT_ShowToastMsg, worker->errorText());
        emit sigCmd(VCT_StateChange, 2);
        return;
    }
    // The prepared model serves the first result; a further one finds `readyModel` null and gets a
    // new model.
    model = readyModel ? std::exchange(readyModel, nullptr) : new TreeModel(this);
    holdIconsUntilListingPainted(true);
    const QList<std::pair<TreeModelCol, QString>> columns{{TreeModelCol::Name, trProp("Name")},
                                                          {TreeModelCol::Size, trProp("Size")},
                                                          {TreeModelCol::Packed, trDirViewer("Packed")},
                                                          {TreeModelCol::Ratio, trDirViewer("Ratio")},
                                                          {TreeModelCol::Modified, trProp("Modified")}};
    // The model is filled before the views get it, so they take in rows and columns at once.
    model->setRootNode(root, columns);
    qCDebug(lcDirArchive) << "[dir.archive]"
                          << "archive file parsed" << root.data();
    if (columnView)
        columnView->setModel(model);
    treeView->setModel(model);
    // A single top-level folder opens unfolded, shown so at once: unfolding it with the tree's animation drew its
    // rows into a picture first and showed them only as the animation went.
    if (model->rowCount(QModelIndex()) == 1) {
        const bool animated = treeView->isAnimated();
        treeView->setAnimated(false);
        treeView->expand(model->index(0, 0, QModelIndex()));
        treeView->setAnimated(animated);
    }
    connectModelSearch();
    emit sigCmd(VCT_StateChange, 1);
    // The entries 7-Zip listed before its errors are shown, with the warning that some may be missing.
    if (!worker->isComplete() && !worker->errorText().isEmpty())
        emit sigCmd(VCT_ShowToastMsg, worker->errorText());
}

void ArchiveDirViewer::onIcons(const QHash<QString, QIcon>& icons)
{
    offerFileIcons(icons);
}

void ArchiveDirViewer::beforeViewChanged()
{
    // Held icons wait for the listing to be painted; a change of view lets them go without that.
    releaseHeldIcons();
}

void ArchiveDirViewer::openSelectedItem()
{
    const QString path = currentPath();
    if (path.isEmpty())
        return;
    const Node* node = currentNode();
    // A folder can't be opened as an entry, so the window wiggles instead; with no path at all
    // nothing happens.
    if (!node || isFolderNode(node)) {
        emit sigCmd(VCT_WiggleWindow);
        return;
    }
    openEntrySeparated(ctx ? ctx->path() : QString(), path);
}

void ArchiveDirViewer::onSelectionChanged(const QString& path)
{
    actions.action(DirActionId::OpenInGlim)->setEnabled(!path.isEmpty());
    if (path.isEmpty())
        return;
    const DirInputState input = currentDirInputState();
    if (input.buttons == Qt::NoButton)
        return;
    // Both keys must be down along with a mouse button: Alt alone, or a move by keyboard, just
    // updates the action above.
    if (!(input.modifiers & Qt::AltModifier) || !(input.modifiers & Qt::ShiftModifier))
        return;
    const QString archive = ctx ? ctx->path() : QString();
    // Opening waits until the selection event has been handled. The paths are captured by value,
    // so a later selection doesn't change them, and the call is dropped if the viewer is destroyed
    // first.
    QTimer::singleShot(0, this, [this, archive, path] { openEntrySeparated(archive, path); });
}

void ArchiveDirViewer::afterViewChanged()
{
    actions.action(DirActionId::OpenInGlim)->setEnabled(!currentPath().isEmpty());
}

void ArchiveDirViewer::openEntrySeparated(const QString& archivePath, const QString& entryPath)
{
    // An empty path stays empty and fails the check below; a relative one is made absolute, so the
    // request doesn't depend on the working folder.
    const QString archive = archivePath.isEmpty() ? QString() : QFileInfo(archivePath).absoluteFilePath();
    const QString entry = normalizeArchiveEntryPath(entryPath);
    if (archive.isEmpty() || entry.isEmpty()) {
        emit sigCmd(VCT_WiggleWindow);
        return;
    }
    emit sigCmd(VCT_LoadSeparated, buildArchiveEntryRequest(archive, entry));
}

void ArchiveDirViewer::onCopyTriggered()
{
    QString path = stack->currentWidget() == columnView ? columnView->infoPath() : currentPath();
    path.replace(u'\\', u'/');
    // Copies the last part alone: "docs\a.txt" gives "a.txt", and a path without a separator is
    // taken whole. A path ending in a separator gives nothing, and the clipboard keeps its
    // content.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!name.isEmpty())
        QGuiApplication::clipboard()->setText(name, QClipboard::Clipboard);
}

void ArchiveDirViewer::appendProperties()
{
    // Before loadImpl there is no worker, and an empty list is sent.
    const QList<std::pair<QString, QString>> rows = worker ? worker->infoList() : QList<std::pair<QString, QString>>();
    emit sigCmd(VCT_AppendProperty, QVariant::fromValue(rows));
}
