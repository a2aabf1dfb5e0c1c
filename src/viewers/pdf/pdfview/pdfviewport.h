#pragma once
// The widget that places, requests, caches and paints the pages of one PDF page view. Every request carries the
// viewport's render generation; answers of another generation are dropped. User-interface thread only.

#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/pdfview/pdflayout.h"
#include "viewers/pdf/pdfview/pdfviewtypes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QTimer>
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
    struct PendingRender {
        quint64 generation = 0;
        QSize size;
    };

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
    const QList<glim_pdf::PdfSearchMatch>& searchMatches() const { return m_searchMatches; }
    int currentMatch() const { return m_currentMatch; }

    // Requests and the cache.
    bool canRequestRender() const;
    void requestRender(int page, int paintIndex, int rotate, const QSize& size);
    quint64 bumpGeneration();
    quint64 generation() const { return m_generation; }
    const QMap<int, QImage>& images() const { return m_images; }
    qint64 cachedBytes() const { return m_cachedBytes; }
    const QMap<int, QRectF>& drawnRects() const { return m_drawnRects; }
    const QMap<int, PendingRender>& pending() const { return m_pending; }
    // Requests the renderer will never answer (it was replaced) are asked again at the next paint.
    void forgetPending() { m_pending.clear(); }
    void trimCache(int keepPage);
    void dropMismatchedImages(double scalePx, double tolerance);
    bool isFirstRenderDone() const { return m_firstRenderDone; }

    // Painting.
    void startSelectionAnimation();
    double selectionProgress() const;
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
    ShadowCornerCache& shadowCorners() { return m_shadowCorners; }
    QList<PageRow>& mutableRows() { return m_rows; }

private:
    void onSelectionTick();

    PdfViewStyle m_style;
    PdfViewTransform m_transform;
    int m_selectedPage = -1;
    QList<PageGeo> m_geos;
    QList<PageRow> m_rows;
    QString m_pageGapMode = QStringLiteral("default");
    int m_pagesPerRow = 1;
    QSizeF m_contentSize;
    bool m_scrollAnimating = false;
    QTimer m_selectionTimer;
    QElapsedTimer m_selectionClock;
    QList<QSize> m_pageSizes;
    QList<QStringList> m_metaInfo;
    QMap<int, QRectF> m_drawnRects;
    QMap<int, QImage> m_images;
    ShadowCornerCache m_shadowCorners;
    quint64 m_generation = 0;
    QHash<int, QList<glim_pdf::PdfLink>> m_links;
    QSet<int> m_linksRequested;
    QRect m_paintArea; // the area of the paint in progress
    QMap<int, PendingRender> m_pending;
    qint64 m_cachedBytes = 0;
    bool m_zooming = false;
    QElapsedTimer m_zoomPaintClock;
    bool m_scrolling = false;
    bool m_paintReady = true;
    int m_lastRotate = 0;
    bool m_firstRenderDone = false;
    QList<glim_pdf::PdfSearchMatch> m_searchMatches;
    int m_currentMatch = -1;
    QLatin1String m_logTag;
};

QPixmap pdfCheckerTile(double s);
double painterScale(QPainter* painter);
qint64 imageBytes(const QImage& image);
