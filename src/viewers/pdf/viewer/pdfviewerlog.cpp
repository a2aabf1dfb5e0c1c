/*
 * Defines the logging category that the viewer's debug and error lines share.
 */
#include "viewers/pdf/viewer/pdfviewerlog.h"

Q_LOGGING_CATEGORY(lcPdfViewer, "glim.pdf.viewer")
