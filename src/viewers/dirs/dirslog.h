#pragma once
// The log category of the folder and archive model ("[dir]" lines).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDir)

#define DIR_ERROR_LINE(srcFile) qCWarning(lcDir) << "ERROR" << __LINE__ << srcFile << Q_FUNC_INFO
