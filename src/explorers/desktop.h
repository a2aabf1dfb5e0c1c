#pragma once
// The shell folder-view reader: the focused item of the desktop ("Progman"/"WorkerW") or of an Explorer window
// ("CabinetWClass"), asked of the program that shows it (docs/file-manager-protocol.md), with its position.

#include "platform/core/windowregistry.h"

#include <QPoint>
#include <QString>

namespace explorers {

// The window whose folder view is meant: the desktop's (desktop true; `window` is not used) or `window` itself.
// 0 when none.
glim::platform::WindowHandle FindFolderView(glim::platform::WindowHandle window, bool desktop);

// The parsing name of the view's focused item, or an empty string. *position is (0, 0) on entry and the item's
// position when the view reports one.
QString GetDesktopFocusedItem(glim::platform::WindowHandle window, bool desktop, QPoint* position);

} // namespace explorers
