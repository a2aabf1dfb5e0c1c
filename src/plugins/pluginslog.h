#pragma once
// Log category of the plug-in records, packages and their runtime ("[plugin]").

#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlugin)
