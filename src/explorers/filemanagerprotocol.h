#pragma once
// The requests Glim's selection readers send to other programs' message windows, and the answers they take (see
// docs/file-manager-protocol.md). Every request is a WM_COPYDATA message whose dwData names it.

#include <QtGlobal>

namespace explorers::protocol {

// The folder view's focused item. wParam: the window that takes the answer. The program answers during the send
// with WM_COPYDATA kFocusedItemReply to that window: UTF-8 JSON {"path": parsing name, "x": int, "y": int}; no
// "path" (or an empty one) when nothing has the focus, no "x"/"y" when the item has no position. Result: 1.
constexpr quint64 kFocusedItem = 0x474C0101;
constexpr quint64 kFocusedItemReply = 0x474C0181;
constexpr int kFocusedItemTimeoutMs = 1000;

// The input state of the program's GUI thread. Result: the busy bits below (0: idle).
constexpr quint64 kGuiState = 0x474C0102;
constexpr qint64 kGuiCaret = 1;     // a caret blinks (text is being edited)
constexpr qint64 kGuiMenu = 2;      // a menu is open
constexpr qint64 kGuiMoveSize = 4;  // the window is being moved or sized
constexpr qint64 kGuiSearchBox = 8; // the file manager's search box has the focus
constexpr qint64 kGuiBusyMask = kGuiCaret | kGuiMenu | kGuiMoveSize | kGuiSearchBox;
constexpr int kGuiStateTimeoutMs = 100;

// A direct child window. Data: the child's class name in UTF-8. Result: the child's message-window handle, 0 when
// the window has no such child.
constexpr quint64 kFindChild = 0x474C0103;
constexpr int kFindChildTimeoutMs = 500;

} // namespace explorers::protocol
