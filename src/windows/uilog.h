#pragma once
// Log category of the tray icon ("[tray]"); the windows' own lines use lcWnd.

#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTray)
