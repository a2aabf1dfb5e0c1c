/*
 * Pairs a scroll view with a viewport that carries its own list of pages, building on the
 * thumbnail classes for the rest. The view takes the list when it is constructed; the viewport
 * overrides the layout step and the server name.
 */
#pragma once
// The "Highlight and Notes" strip: a thumbnail strip of the annotated pages only, rendered with annotations.

#include "viewers/pdf/sidebar/pdfview4thumbnail.h"
#include "viewers/pdf/sidebar/pdfviewport4thumbnail.h"

class PDFViewport4Annot : public PDFViewport4Thumbnail {
    Q_OBJECT
public:
    PDFViewport4Annot(quint8 viewerIndex, QWidget* parent = nullptr);
    ~PDFViewport4Annot() override;

    PdfViewportKind kind() const override { return PdfViewportKind::Annot; }
    void resetPaintSource(int rotate, double spacingPx, double scalePx, int pageCount, QList<PageGeo>& geos,
                          QSizeF& contentSize) override;
    QString serverName() const override;

    // Stores the list and nothing more: no layout or repaint starts from here.
    void setPages(const QList<int>& pages) { m_pages = pages; }
    const QList<int>& pages() const { return m_pages; }

private:
    QList<int> m_pages;
};

class PDFView4Annot : public PDFView4Thumbnail {
    Q_OBJECT
public:
    PDFView4Annot(const QList<int>& pages, quint8 viewerIndex, int referenceWidth, QWidget* parent = nullptr);
    ~PDFView4Annot() override;
};
