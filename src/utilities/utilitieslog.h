#pragma once
// Log categories of the tags shared across the program ("[app]", "[main]", "[wnd]") and of the utilities' own
// lines. Error lines go through GLIM_ERROR(category).

#include "utilities/errorlog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcMain)
Q_DECLARE_LOGGING_CATEGORY(lcWnd)
Q_DECLARE_LOGGING_CATEGORY(lcUtilities)
