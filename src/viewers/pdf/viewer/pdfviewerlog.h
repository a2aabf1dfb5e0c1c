#pragma once
// The PDF viewer's log category ("[pdf]" lines of the viewer, its page view and its side panels' owner). Error lines go
// through GLIM_ERROR(lcPdfViewer).

#include "utilities/errorlog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPdfViewer)
