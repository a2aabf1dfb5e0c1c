#pragma once
// Log category of the viewer framework; its "[wnd]" lines use lcWnd and its "[plugin]" lines lcPlugin.

#include "plugins/pluginslog.h"
#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCore)
