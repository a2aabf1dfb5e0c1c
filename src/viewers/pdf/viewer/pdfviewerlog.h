#pragma once
// The PDF viewer's log category ("[pdf]" lines of the viewer, its page view and its side panels' owner) and its
// error-line form: "ERROR", the source line, the source file and the function signature, then the values.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPdfViewer)

#define PDFV_ERROR_LINE(srcFile) qCWarning(lcPdfViewer) << "ERROR" << __LINE__ << srcFile << Q_FUNC_INFO
