/*
 * Holds the one definition of the category the PDF log macros use.
 */
#include "viewers/pdf/pdflog.h"

Q_LOGGING_CATEGORY(lcPdf, "glim.pdf")
