#pragma once
// The PDF engine's log category and its error-line form: a warning that carries "ERROR", the source line, the source
// file and the function signature, then the values.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPdf)

#define PDF_ERROR_LINE(srcFile) qCWarning(lcPdf) << "ERROR" << __LINE__ << srcFile << Q_FUNC_INFO
