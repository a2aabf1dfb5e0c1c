/*
 * Exports an unmangled factory function that returns a new PDF viewer.
 */
#include "viewers/pdf/viewer/pdfmodule.h"

#include "viewers/pdf/viewer/pdfviewer.h"

extern "C" Q_DECL_EXPORT ViewerBase* glim_pdf_create_viewer(QWidget* parent)
{
    return new PdfViewer(parent);
}
