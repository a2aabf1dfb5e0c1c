#pragma once
// Log categories of the services, one per log tag.

#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcProc)
Q_DECLARE_LOGGING_CATEGORY(lcSentry)
Q_DECLARE_LOGGING_CATEGORY(lcServices)
