#pragma once
// Log categories of the property inspector: the controller, the property reader and the unknown-file viewer.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcProperty)
Q_DECLARE_LOGGING_CATEGORY(lcPropertyReader)
Q_DECLARE_LOGGING_CATEGORY(lcUnknown)

// Error lines carry "ERROR", the line, the file and the function, then the values that matter.
#define INSPECTOR_ERROR(cat) qCWarning(cat).noquote() << "ERROR" << __LINE__ << __FILE__ << Q_FUNC_INFO
