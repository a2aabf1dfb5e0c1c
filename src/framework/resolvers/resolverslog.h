#pragma once
// Log category of the path resolvers ("[shell]").

#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)
