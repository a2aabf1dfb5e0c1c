#pragma once
// Log categories of the property inspector: the controller, the property reader and the unknown-file viewer.

#include "utilities/errorlog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcProperty)
Q_DECLARE_LOGGING_CATEGORY(lcPropertyReader)
Q_DECLARE_LOGGING_CATEGORY(lcUnknown)

// Error lines go through GLIM_ERROR(category) << glim_log::noquote: the values follow unquoted.
