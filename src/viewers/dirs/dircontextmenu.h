#pragma once

// The browser's menus: the context menu of the view shown, with the item under the pointer selected first, the
// item's entries by its kind, the view entries and the sorting options; and the sorting options on their own, as the
// sort action opens them.

class DirViewerBase;
class QContextMenuEvent;
class QMenu;

class DirContextMenu {
public:
    static void popup(DirViewerBase* viewer, QContextMenuEvent* event);
    // The model's columns as exclusive choices, the current order checked; a choice sorts the viewer.
    static void fillSortMenu(DirViewerBase* viewer, QMenu* menu);
    // At the pointer when it is over the viewer, else at the viewer's middle.
    static void showSortMenu(DirViewerBase* viewer);
};
