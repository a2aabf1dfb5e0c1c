#pragma once
// The preview window's "[wnd]" lines: the main window, its host, title bar and chrome share the program-wide category.

#include "utilities/utilitieslog.h"
