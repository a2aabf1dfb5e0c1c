/*
 * Builds popup menus on the heap for a viewer and shows them without blocking. The context menu
 * first works out which node it is about, by a different rule for the tree, the gallery and the
 * columns, then adds entries by that node's kind, followed by entries for the view. The sort
 * choices come from one shared routine, used both as a submenu and as a menu of its own. The
 * actions belong to the viewer's registry, while the sort actions are made anew for each menu.
 */
#include "viewers/dirs/dircontextmenu.h"

#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/dirviewerbase.h"
#include "viewers/dirs/treemodel.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QStackedWidget>

void DirContextMenu::popup(DirViewerBase* viewer, QContextMenuEvent* event)
{
    const QStackedWidget* stack = viewer->stack;
    DirTreeView* treeView = viewer->treeView;
    DirColumnView* columnView = viewer->columnView;
    DirGalleryView* galleryView = viewer->galleryView;
    const ViewerActionRegistry<DirActionId>& actions = viewer->actions;
    auto* menu = new QMenu(viewer);
    // popup() returns at once, so the menu can't live on the stack; it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Node* node = nullptr;
    if (stack->currentWidget() == treeView) {
        // indexAt() expects viewport coordinates, hence the mapping from the global position
        // through the viewport and not through the view.
        const QModelIndex index = treeView->indexAt(treeView->viewport()->mapFromGlobal(event->globalPos()));
        if (index.isValid()) {
            auto* n = static_cast<Node*>(index.internalPointer());
            // A row that is already selected is left alone, so a right click inside a multiple
            // selection keeps the whole selection. Otherwise the clicked row replaces it. A
            // placeholder row is not selected.
            if (n && n->kind() != NodeKind::PlaceHolder && !treeView->selectionModel()->isSelected(index))
                treeView->selectionModel()->select(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            node = n;
        }
        menu->addAction(actions.action(DirActionId::CollapseAll));
    } else if (viewer->isGalleryShown()) {
        const QPoint at = event->globalPos();
        if (galleryView->isOverStrip(at)) {
            node = galleryView->nodeAtGlobalPos(at, true);
            // Empty space in the strip drops the selection and leaves node null, so the menu has
            // no item entries.
            if (!node)
                galleryView->clearSelection();
        } else if (galleryView->isOverPreviewPane(at) || galleryView->isOverInfoWnd(at)) {
            // The preview pane and the info panel both show the current item, so a click there is
            // about that item and not about something under the pointer.
            node = galleryView->currentNode();
        }
    } else if (columnView) {
        node = columnView->nodeAtGlobalPos(event->globalPos(), true);
        // Unlike the gallery strip, a click beside the column items falls back to the current
        // node.
        if (!node)
            node = columnView->currentNode();
    }
    if (node && node->kind() != NodeKind::PlaceHolder) {
        const NodeKind kind = node->kind();
        if (kind == NodeKind::LocalFile || kind == NodeKind::LocalFolder) {
            if (QAction* a = actions.action(DirActionId::OpenWithDefault))
                menu->addAction(a);
            if (QAction* a = actions.action(DirActionId::Reveal))
                menu->addAction(a);
            // Entering is offered for local folders outside the gallery; the action may also be
            // missing from the registry, hence the null test.
            if (QAction* a = actions.action(DirActionId::EnterFolder);
                a && kind == NodeKind::LocalFolder && !viewer->isGalleryShown())
                menu->addAction(a);
            menu->addSeparator();
            menu->addAction(actions.action(DirActionId::CopyAbsolutePath));
            menu->addAction(actions.action(DirActionId::CopyRelativePath));
            menu->addAction(actions.action(DirActionId::CopySelectedItem));
        } else {
            // Nodes of other kinds, such as archive entries, get just the relative path.
            menu->addAction(actions.action(DirActionId::CopyRelativePath));
        }
        menu->addSeparator();
    }
    if (stack->currentWidget() == columnView || viewer->isGalleryShown())
        menu->addAction(actions.action(DirActionId::InfoView));
    menu->addAction(actions.action(DirActionId::TreeView));
    menu->addAction(actions.action(DirActionId::ColumnView));
    if (QAction* a = actions.action(DirActionId::GalleryView))
        menu->addAction(a);
    menu->addAction(actions.action(DirActionId::Find));
    menu->addSeparator();
    fillSortMenu(viewer, menu->addMenu(trDirViewer("Sorting Options")));
    menu->popup(event->globalPos());
}

// Leaves the menu empty when the viewer has no model. The menu owns the group and the actions, so
// they and the connection go away with it.
void DirContextMenu::fillSortMenu(DirViewerBase* viewer, QMenu* menu)
{
    const TreeModel* model = viewer->model;
    if (!model)
        return;
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const auto& [col, text] : model->headerColumns()) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setData(int(col));
        a->setChecked(col == viewer->sortOption);
        group->addAction(a);
    }
    // The column travels as an int in the action's data and is cast back here. The viewer is the
    // connection's context object, so the lambda can't run after the viewer is destroyed.
    QObject::connect(group, &QActionGroup::triggered, viewer,
                     [viewer](QAction* a) { viewer->applySortOption(TreeModelCol(quint8(a->data().toInt()))); });
}

void DirContextMenu::showSortMenu(DirViewerBase* viewer)
{
    auto* menu = new QMenu(viewer);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillSortMenu(viewer, menu);
    const QPoint cursor = QCursor::pos();
    // The containment test needs the viewer's own coordinates while popup() takes global ones, so
    // the pointer is mapped in and the fallback centre is mapped out.
    const QPoint at =
        viewer->rect().contains(viewer->mapFromGlobal(cursor)) ? cursor : viewer->mapToGlobal(viewer->rect().center());
    menu->popup(at);
}
