/*
 * Starts from two built-in suffixes, applies the user's extra ones first and the exclusions last,
 * so that an exclusion can also drop an added suffix.
 */
#include "viewers/pdf/viewer/pdfsuffixes.h"

#include "framework/extensionrules.h"
#include "viewers/pdf/viewer/pdfviewerlog.h"

namespace glim_pdf {

QStringList supportedSuffixes()
{
    QStringList set{QStringLiteral("ai"), QStringLiteral("pdf")};
    const QStringList extra = handleUserDefinedExt(QStringLiteral("PDF/extra_support"), set);
    if (!extra.isEmpty())
        qCDebug(lcPdfViewer) << "PDF/extra_support" << extra;
    handleUserExcludeExt(QStringLiteral("PDF/exclude"), set);
    return set;
}

} // namespace glim_pdf
