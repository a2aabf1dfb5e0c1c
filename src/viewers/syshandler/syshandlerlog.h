#pragma once
// The log tag of the shell preview handler family.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSysHandler)

// Warnings in the error-line form: "ERROR", the line, the source file, the function, then the message.
#define SYSHANDLER_ERROR qCWarning(lcSysHandler) << "ERROR" << __LINE__ << __FILE__ << Q_FUNC_INFO
