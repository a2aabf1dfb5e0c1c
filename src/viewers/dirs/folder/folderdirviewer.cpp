/*
 * Shows a folder in tree, column and gallery views that share one model, and turns clicks and
 * actions on its entries into commands. loadImpl() sets a FolderWorker going before the views are
 * made; its rows arrive in onRootLoaded(), which builds the model and gives it to the tree and the
 * columns. The gallery gets it through giveGalleryItsRows(), at a moment that depends on whether
 * it exists and is shown, with galleryRowsPending marking rows still owed. Expanding a folder asks
 * the worker for its children, and onSubFolderLoaded() puts them into the model.
 */
#include "viewers/dirs/folder/folderdirviewer.h"

#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "utilities/utilitiesprj.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/folder/folderworker.h"
#include "viewers/dirs/treemodel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <cmath>
#include <utility>

namespace {

// The column titles come from the translation context of another class, so its strings serve both.
// A text without a translation comes back unchanged.
QString trProp(const char* text)
{
    return QCoreApplication::translate("FilePropertyController", text);
}

} // namespace

FolderDirViewer::FolderDirViewer(ViewerContext* ctx) : DirViewerBase(ctx)
{
    qCDebug(lcDirFolder) << "[dir.folder]" << this;
}

FolderDirViewer::~FolderDirViewer()
{
    qCDebug(lcDirFolder) << "[dir.folder]"
                         << "~" << this;
    // Let go before the members and the base are destroyed. The deleter is deleteLater, so the
    // worker is not destroyed inside this call but by its event loop.
    worker.reset();
}

void FolderDirViewer::loadImpl(QHBoxLayout* controlBar)
{
    // The folder is read while the views are made; its rows come through the event loop, after them.
    sortOption = storedSortOption();
    worker = QSharedPointer<FolderWorker>(new FolderWorker, &QObject::deleteLater);
    connect(worker.data(), &FolderWorker::sigErr, this, [this](const QString&) { emit sigCmd(VCT_StateChange, 2); });
    connect(worker.data(), &FolderWorker::sigSubOk, this, &FolderDirViewer::onSubFolderLoaded);
    connect(worker.data(), &FolderWorker::sigOk, this, &FolderDirViewer::onRootLoaded);
    connect(worker.data(), &FolderWorker::sigIconsOk, this, &FolderDirViewer::onRootIcons);
    // Comes after the connections, so that no answer is missed, and after sortOption is set, which
    // the later requests for sub-folders use too. Without a context the path is empty.
    worker->setRootPath(ctx ? ctx->path() : QString(), sortOption);
    DirViewerBase::loadImpl(controlBar);
}

// The size depends on the view whose action is checked, the tree's being the default. At a ratio
// of 1.5 the tree asks for 1425 by 1200. The actions are tested for null, so this can be called
// before they are made.
QSize FolderDirViewer::getPreferredSize()
{
    const double ratio = ctx ? ctx->devicePixelRatio() : 1.0;
    QSizeF size(950, 800);
    if (QAction* gallery = actions.action(DirActionId::GalleryView); gallery && gallery->isChecked())
        size = QSizeF(1100, 760);
    else if (actions.action(DirActionId::ColumnView) && actions.action(DirActionId::ColumnView)->isChecked())
        size = QSizeF(1200, 700);
    return (size * ratio).toSize();
}

void FolderDirViewer::updateDPR(double ratio)
{
    DirViewerBase::updateDPR(ratio);
    // The buttons are null until initCtrlbar() has made them. The sizes are cut to whole pixels:
    // at 1.25 the button is 37 wide, its icon 30 and its font 27.
    for (QToolButton* b : {openWithDefaultBtn, revealBtn}) {
        if (!b)
            continue;
        b->setFixedSize(int(30 * ratio), int(30 * ratio));
        b->setIconSize(QSize(int(24 * ratio), int(24 * ratio)));
        b->setFont(app_theme::iconFont(int(22 * ratio)));
    }
}

void FolderDirViewer::init()
{
    // Children are read when a folder is first opened, not with the root. The status test keeps a
    // folder in another state from being asked for again. sortOption is read at the time of the
    // request, so a changed order applies to it.
    connect(treeView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (getNodeStatus(index) == 1 && model && model->hasChildren(index))
            worker->expandSubFolder(getNodePath(index), sortOption);
    });
}

// Called once the column view exists. Its requests go to the worker as they are, without the
// status test the tree needs.
void FolderDirViewer::columnViewMade()
{
    connect(columnView, &DirColumnView::sigRequest2ExpandSubFolder, this,
            [this](const QString& path) { worker->expandSubFolder(path, sortOption); });
}

void FolderDirViewer::galleryMade()
{
    // After the model's own handler, so a drill finds the folder's children already in place.
    connect(worker.data(), &FolderWorker::sigSubOk, galleryView, &DirGalleryView::onSubFolderLoaded);
    // The gallery is told of failures as well, since a drill into a folder waits for an answer
    // either way.
    connect(worker.data(), &FolderWorker::sigSubErr, galleryView, &DirGalleryView::onSubFolderFailed);
    connect(galleryView, &DirGalleryView::sigRequest2ExpandSubFolder, this,
            [this](const QString& path) { worker->expandSubFolder(path, sortOption); });
    // The root may have been loaded before the gallery was made, and its rows are handed over now.
    // If it has not been, nothing is pending and this does nothing.
    giveGalleryItsRows();
}

void FolderDirViewer::initActions()
{
    DirViewerBase::initActions();
    addConfiguredAction(DirActionId::OpenWithDefault, "Keyboard/folder_open_with_def", "Open", false);
    addConfiguredAction(DirActionId::Reveal, "Keyboard/folder_reveal", "Reveal in the file manager", false);
    addConfiguredAction(DirActionId::EnterFolder, "Keyboard/folder_open_in_glim", "Enter Folder", false);
    connect(actions.action(DirActionId::OpenWithDefault), &QAction::triggered, this, [this] {
        const QString path = currentPath();
        if (!path.isEmpty())
            emit sigCmd(VCT_OpenByDefaultSoftware, path);
    });
    connect(actions.action(DirActionId::Reveal), &QAction::triggered, this, [this] {
        const QString path = currentPath();
        if (!path.isEmpty())
            emit sigCmd(VCT_RevealInExplorer, path);
    });
    connect(actions.action(DirActionId::EnterFolder), &QAction::triggered, this, [this] {
        // The gallery handles entering a folder itself. From the other views the path goes out as
        // a command to load it in the window.
        if (galleryView && views()->currentWidget() == galleryView) {
            galleryView->enterCurrentFolder();
            return;
        }
        const QString path = currentPath();
        if (!path.isEmpty())
            postCmd(VCT_LoadWindowWithNewPath, path);
    });
}

void FolderDirViewer::initCtrlbar(QHBoxLayout* controlBar)
{
    openWithDefaultBtn = actions.createButton(DirActionId::OpenWithDefault, QString(QChar(0xE905)),
                                              trDirViewer("Open Selected Item With Default Application"));
    revealBtn = actions.createButton(DirActionId::Reveal, QString(QChar(0xE904)),
                                     trDirViewer("Display Selected Item In File Manager"));
    controlBar->addWidget(openWithDefaultBtn);
    controlBar->addWidget(revealBtn);
    // Nothing is selected yet; onSelectionChanged() and afterViewChanged() switch the actions on
    // once there is a path.
    setSelectionActionsEnabled(false);
}

void FolderDirViewer::openSelectedItem()
{
    const QString path = currentPath();
    if (!path.isEmpty())
        emit sigCmd(VCT_LoadSeparated, path);
}

void FolderDirViewer::setSelectionActionsEnabled(bool on)
{
    for (DirActionId id :
         {DirActionId::OpenInGlim, DirActionId::OpenWithDefault, DirActionId::Reveal, DirActionId::EnterFolder}) {
        // An action that has not been made is skipped.
        if (QAction* a = actions.action(id))
            a->setEnabled(on);
    }
}

// Keeps menu texts and tool tips short. Names of up to 25 characters stay whole; a longer one
// becomes 11 + 3 + 11, again 25, with its end and so its suffix kept visible.
QString FolderDirViewer::shortenedName(const QString& name)
{
    if (name.size() <= 25)
        return name;
    return name.left(11) + QStringLiteral("...") + name.right(11);
}

// Puts the selected name into the texts of the actions and the tool tips; an empty path brings
// back the plain texts. The three actions are used without a test, so initActions() must have run,
// while the buttons may be missing.
void FolderDirViewer::updateSelectionTexts(const QString& path)
{
    const QString name = shortenedName(path.isEmpty() ? QString() : QFileInfo(path).fileName());
    auto withName = [&name](const char* text) {
        return name.isEmpty() ? trDirViewer(text) : trDirViewer(text) + u' ' + name;
    };
    actions.action(DirActionId::OpenWithDefault)->setText(withName("Open"));
    actions.action(DirActionId::Reveal)->setText(withName("Reveal in the file manager"));
    actions.action(DirActionId::EnterFolder)->setText(withName("Enter Folder"));
    if (openWithDefaultBtn) {
        // With no selection the button shows a glyph of the icon font as its text. With one it
        // shows the icon of the program that opens the file, or the file's own when no program is
        // found, and the text is cleared so that the glyph does not stand beside it.
        if (path.isEmpty()) {
            openWithDefaultBtn->setIcon(QIcon());
            openWithDefaultBtn->setText(QString(QChar(0xE905)));
        } else {
            const QString program = findAssociatedExecutable(path);
            openWithDefaultBtn->setIcon(GetFileIcon(program.isEmpty() ? path : program, true));
            openWithDefaultBtn->setText(QString());
        }
        openWithDefaultBtn->setToolTip(withName("Open Selected Item With Default Application"));
    }
    if (revealBtn)
        revealBtn->setToolTip(withName("Display Selected Item In File Manager"));
}

// The actions and texts follow every change of selection; a command follows only from a mouse
// click with modifiers. The returns below keep apart the changes that must not open anything.
void FolderDirViewer::onSelectionChanged(const QString& path)
{
    setSelectionActionsEnabled(!path.isEmpty());
    updateSelectionTexts(path);
    if (path.isEmpty())
        return;
    // The gallery also changes the selection on its own, and such a change must not count as a
    // click.
    if (galleryView && views()->currentWidget() == galleryView && galleryView->isSelectingInternally())
        return;
    const DirInputState input = currentDirInputState();
    // A selection made with the keyboard never schedules a command.
    if (input.buttons == Qt::NoButton)
        return;
    handleModifierClick(path, input.modifiers);
}

void FolderDirViewer::handleModifierClick(const QString& path, Qt::KeyboardModifiers modifiers)
{
    // Other bits, such as the keypad's, are removed, or the comparisons for equality below would
    // fail.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // Tested first and by bits, so Ctrl+Alt+Shift counts as Alt+Shift. The others need exactly one
    // modifier: Ctrl+Shift does nothing, and neither does a plain click.
    if ((mods & Qt::AltModifier) && (mods & Qt::ShiftModifier))
        postCmd(VCT_LoadSeparated, path);
    else if (mods == Qt::ControlModifier)
        postCmd(VCT_LoadWindowWithNewPath, path);
    else if (mods == Qt::ShiftModifier)
        postCmd(VCT_OpenByDefaultSoftware, path);
    else if (mods == Qt::AltModifier)
        postCmd(VCT_RevealInExplorer, path);
}

void FolderDirViewer::onItemDoubleClicked(const QString& path)
{
    postCmd(VCT_OpenByDefaultSoftware, path);
}

// The view now shown can have another current item, so the actions and texts are set again from
// it.
void FolderDirViewer::afterViewChanged()
{
    const QString path = currentPath();
    setSelectionActionsEnabled(!path.isEmpty());
    updateSelectionTexts(path);
}

void FolderDirViewer::onRootLoaded(const NodeFolderPtr& root)
{
    model = new TreeModel(this);
    const QList<std::pair<TreeModelCol, QString>> columns{{TreeModelCol::Name, trProp("Name")},
                                                          {TreeModelCol::Size, trProp("Size")},
                                                          {TreeModelCol::Type, trProp("Type")},
                                                          {TreeModelCol::Created, trProp("Created")},
                                                          {TreeModelCol::Modified, trProp("Modified")}};
    // The root goes in before a view gets the model, so the views start with complete rows.
    model->setRootNode(root, columns);
    treeView->setModel(model);
    if (columnView)
        columnView->setModel(model);
    holdIconsUntilListingPainted(false);
    galleryRoot = ctx ? ctx->path() : root->path;
    // The gallery is filled at once when shown. Made but hidden, it waits until the tree has
    // painted its rows, so that its own work does not delay them. The connection is queued, to run
    // after the painting, and fires once.
    galleryRowsPending = true;
    // A gallery not made yet gets the rows when it is.
    if (isGalleryShown())
        giveGalleryItsRows();
    else if (galleryView)
        connect(treeView, &DirTreeView::sigRowsPainted, this, &FolderDirViewer::giveGalleryItsRows,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    connectModelSearch();
    // Sent last, when the model is in place. A failed root sends 2 instead, from the handler in
    // loadImpl().
    emit sigCmd(VCT_StateChange, 1);
}

void FolderDirViewer::onRootIcons(const QString& path, const QHash<QString, QIcon>& icons)
{
    // Icons come after their rows and may belong to a root that is no longer shown; those are
    // dropped, as are icons that arrive without a model.
    if (!model || !model->rootNode() || model->rootNode()->path != path)
        return;
    offerFileIcons(icons);
}

// Several events lead here: the gallery being made, the tree's painting, a change of view. The
// pending flag lets the first one that finds both gallery and model do the work, and the others do
// nothing.
void FolderDirViewer::giveGalleryItsRows()
{
    if (!galleryRowsPending || !galleryView || !model)
        return;
    // Cleared before setModel(), so that a call arriving from within it does not hand the rows
    // over twice.
    galleryRowsPending = false;
    galleryView->setModel(model, galleryRoot);
}

void FolderDirViewer::beforeViewChanged()
{
    // Switching to the gallery before the tree has painted must not show it empty. The tree's
    // signal, if it still comes, finds nothing pending.
    if (isGalleryShown())
        giveGalleryItsRows();
    releaseHeldIcons();
}

// Connected before the gallery's own handler, so the children are in the model when that one runs.
// An answer without a model to put it in is dropped.
void FolderDirViewer::onSubFolderLoaded(const NodeFolderPtr& folder)
{
    if (model)
        model->loadSubFolder(folder);
}
