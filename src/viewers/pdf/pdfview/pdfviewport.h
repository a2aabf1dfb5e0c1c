#pragma once
// The widget that places, requests and paints the pages of one PDF page view. Every request carries the
// viewport's render generation; answers of another generation are dropped. Its cache of rendered pages
// (PdfPageCache), the pages' links (PdfPageLinks), the search hits (PdfSearchHits), the selection's fade-in
// (PdfSelectionFade) and the shadows, dividers and placeholders (PdfPageDecor) are their own classes.
// User-interface thread only.

#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/pdfview/pdflayout.h"
#include "viewers/pdf/pdfview/pdfpagecache.h"
#include "viewers/pdf/pdfview/pdfpagedecor.h"
#include "viewers/pdf/pdfview/pdfpagelinks.h"
#include "viewers/pdf/pdfview/pdfsearchhits.h"
#include "viewers/pdf/pdfview/pdfselectionfade.h"
#include "viewers/pdf/pdfview/pdfviewtypes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>

class PDFRenderServer;

class PDFViewport : public QWidget {
    Q_OBJECT
public:
    struct PageGeo {
        int index = -1;
        double top = 0;
        QSize size;
        double left = 0;
        int row = 0;
    };
    using PendingRender = PdfPageCache::PendingRender;

    PDFViewport(QLatin1String logTag, QWidget* parent = nullptr);
    ~PDFViewport() override;

    virtual PdfViewportKind kind() const { return PdfViewportKind::Main; }
    virtual PDFRenderServer* renderServer() const { return nullptr; }
    virtual bool hitTestsWholeRows() const { return false; }
    virtual bool keepsSelectionOnEmptyClick() const { return false; }
    virtual void prepare() {}
    virtual void resetPaintSource(int rotate, double spacingPx, double scalePx, int pageCount, QList<PageGeo>& geos,
                                  QSizeF& contentSize);
    virtual void drawPage(QPainter* painter, const QRectF& rect, int page, const QImage& image);
    virtual void drawPlaceholder(QPainter* painter, const QRectF& rect, int page, int paintIndex, int rotate);
    virtual void onPageReady(int page_index, int paint_index, quint64 render_generation, const QImage& image);
    virtual void drawChecker(QPainter* painter, const QRectF& rect);
    virtual void drawShadow(QPainter* painter, const QRectF& page, quint16 thickness);
    virtual void drawSelection(QPainter* painter, const QRectF& page, double width);

    // Records, read and written by the owning view.
    PdfViewStyle& style() { return m_style; }
    PdfViewTransform& transform() { return m_transform; }
    const PdfViewTransform& transform() const { return m_transform; }
    int selectedPage() const { return m_selectedPage; }
    void setSelectedPageValue(int page) { m_selectedPage = page; }
    QList<QStringList>& metaInfo() { return m_metaInfo; }

    void setPageSizes(const QList<QSize>& sizes);
    QList<QSize>& pageSizes() { return m_pageSizes; }
    const QList<QSize>& pageSizes() const { return m_pageSizes; }
    int pageCount() const { return int(m_pageSizes.size()); }
    QSize pageBaseSize(int page) const;
    QSize pageSize(int page, double scalePx) const;
    int pagesPerRow() const { return m_pagesPerRow; }
    void setPagesPerRow(int n);
    void setPageGapMode(const QString& style) { m_pageGapMode = style; }
    const QString& pageGapMode() const { return m_pageGapMode; }
    QString& pageGapMode() { return m_pageGapMode; }
    // Stored only: the viewer builds its information rows from them.
    void setMetaInfo(const QList<QStringList>& rows) { m_metaInfo = rows; }

    void onTransformChanged();
    void onStyleChanged();
    void setPaintReady(bool ready);
    bool isPaintReady() const { return m_paintReady; }
    void setScrolling(bool scrolling);
    bool isScrolling() const { return m_scrolling; }
    void setZooming(bool zooming) { m_zooming = zooming; }
    bool isZooming() const { return m_zooming; }
    void setScrollAnimating(bool on) { m_scrollAnimating = on; }
    bool isScrollAnimating() const { return m_scrollAnimating; }

    // Geometry.
    const QList<PageGeo>& geos() const { return m_geos; }
    const QList<PageRow>& rows() const { return m_rows; }
    QSizeF contentSize() const { return m_contentSize; }
    QRectF geoRect(const PageGeo& g) const;
    PageRow rowAt(int row) const;
    int rowIndexAt(double y) const;
    int firstGeoIndexAt(int y) const;
    int geoIndexAt(const QPointF& point) const;
    int pageAt(const QPointF& point) const;
    QSize rowPageSize(int page) const;

    // Links.
    glim_pdf::PdfLink linkAt(const QPointF& point);
    void onLinksReady(int page_index, const QList<glim_pdf::PdfLink>& links, quint64 generation);

    // Search hits, sorted by page.
    void setSearchMatches(const QList<glim_pdf::PdfSearchMatch>& matches);
    void setCurrentMatch(int index);
    void clearSearchMatches();
    const QList<glim_pdf::PdfSearchMatch>& searchMatches() const { return m_searchHits.matches(); }
    int currentMatch() const { return m_searchHits.current(); }

    // Requests and the cache.
    bool canRequestRender() const;
    void requestRender(int page, int paintIndex, int rotate, const QSize& size);
    quint64 bumpGeneration();
    quint64 generation() const { return m_generation; }
    const QMap<int, QImage>& images() const { return m_cache.images(); }
    qint64 cachedBytes() const { return m_cache.bytes(); }
    const QMap<int, QRectF>& drawnRects() const { return m_drawnRects; }
    const QMap<int, PendingRender>& pending() const { return m_cache.pending(); }
    // Requests the renderer will never answer (it was replaced) are asked again at the next paint.
    void forgetPending() { m_cache.forgetPending(); }
    void dropMismatchedImages(double scalePx, double tolerance);
    bool isFirstRenderDone() const { return m_firstRenderDone; }

    // Painting.
    void startSelectionAnimation();
    double selectionProgress() const { return m_selectionFade.progress(); }
    void markZoomPaint();
    void drawShadows(QPainter* painter, const QRect& dirty);
    void drawSearchHits(QPainter* painter, const QRectF& rect, int page);
    void drawDivider(QPainter* painter, double y, double rowWidth, const QString& style);

    QLatin1String logTag() const { return m_logTag; }

signals:
    void sigReseted();
    void sigFirstRenderDone();
    void sigLoadFileFinished(bool ok);
    void sigGenerationChanged(quint64 generation);
    void sigLinksRequest(int page_index);
    void sigLinksChanged(int page_index);
    void sigRenderRequest(int page_index, int paint_index, quint64 render_generation, bool is_annot_on, bool is_dark,
                          int rotate, const QSize& requested_sz);

protected:
    void paintEvent(QPaintEvent* event) override;

    // Stores a rendered page and evicts others within the count and byte limits, never a drawn one.
    void storeImage(int page, const QImage& image);
    void recordDrawn(int page, const QRectF& rect) { m_drawnRects.insert(page, rect); }
    void drawTint(QPainter* painter, const QRectF& rect);
    QList<PageRow>& mutableRows() { return m_rows; }

private:
    PdfViewStyle m_style;
    PdfViewTransform m_transform;
    int m_selectedPage = -1;
    QList<PageGeo> m_geos;
    QList<PageRow> m_rows;
    QString m_pageGapMode = QStringLiteral("default");
    int m_pagesPerRow = 1;
    QSizeF m_contentSize;
    bool m_scrollAnimating = false;
    PdfSelectionFade m_selectionFade;
    QList<QSize> m_pageSizes;
    QList<QStringList> m_metaInfo;
    QMap<int, QRectF> m_drawnRects;
    PdfPageCache m_cache;
    PdfPageDecor m_decor;
    quint64 m_generation = 0;
    PdfPageLinks m_links;
    QRect m_paintArea; // the area of the paint in progress
    bool m_zooming = false;
    QElapsedTimer m_zoomPaintClock;
    bool m_scrolling = false;
    bool m_paintReady = true;
    int m_lastRotate = 0;
    bool m_firstRenderDone = false;
    PdfSearchHits m_searchHits;
    QLatin1String m_logTag;
};
