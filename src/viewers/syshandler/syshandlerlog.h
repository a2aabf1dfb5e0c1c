#pragma once
// The log tag of the shell preview handler family.

// Error lines go through GLIM_ERROR(lcSysHandler).

#include "utilities/errorlog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSysHandler)
