#pragma once
// The log category of the preview window ("[wnd]" lines): the main window, its host, title bar and chrome.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWnd)
