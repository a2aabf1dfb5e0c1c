/*
 * Reuses the thumbnail view for a chosen list of pages: the view hands the list to its viewport,
 * which lays out those pages alone.
 */
#include "viewers/pdf/sidebar/pdfview4annot.h"

#include <QCoreApplication>

PDFViewport4Annot::PDFViewport4Annot(quint8 viewerIndex, QWidget* parent)
    : PDFViewport4Thumbnail(QLatin1String("[vp.annot]"), viewerIndex, parent)
{
}

PDFViewport4Annot::~PDFViewport4Annot() = default;

void PDFViewport4Annot::resetPaintSource(int, double spacingPx, double, int, QList<PageGeo>& geos, QSizeF& contentSize)
{
    resetPaintSource4FixedWidth(m_pages, spacingPx, geos, contentSize);
}

// Process id and viewer index keep the names of several viewers and running applications apart.
QString PDFViewport4Annot::serverName() const
{
    return QStringLiteral("Glim_PDFServer_Annot_%1_%2").arg(QCoreApplication::applicationPid()).arg(viewerIndex());
}

PDFView4Annot::PDFView4Annot(const QList<int>& pages, quint8 viewerIndex, int referenceWidth, QWidget* parent)
    : PDFView4Thumbnail(QLatin1String("[v.annot]"), new PDFViewport4Annot(viewerIndex, parent), referenceWidth, parent)
{
    style().annotations = true;
    // The base constructor receives the viewport without pages, so they are set here, before any
    // load.
    if (auto* vp = qobject_cast<PDFViewport4Annot*>(pdfViewport()))
        vp->setPages(pages);
}

PDFView4Annot::~PDFView4Annot() = default;
