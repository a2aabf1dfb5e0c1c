#pragma once
// Log categories of the theme and its bubbles, one per log tag.

#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTheme)
Q_DECLARE_LOGGING_CATEGORY(lcToast)
Q_DECLARE_LOGGING_CATEGORY(lcTooltip)
