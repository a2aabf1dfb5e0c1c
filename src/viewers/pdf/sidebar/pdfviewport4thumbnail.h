#pragma once
// The thumbnail strip's viewport: one fixed-width column of pages with their numbers, the reading view's visible
// area marked on them, rendered by a helper process through a render server on a thread of its own.

#include "viewers/pdf/pdfview/pdfviewport.h"

#include <QColor>
#include <QList>
#include <QSet>

class PDFViewport4Thumbnail : public PDFViewport {
    Q_OBJECT
public:
    PDFViewport4Thumbnail(quint8 viewerIndex, QWidget* parent = nullptr);
    ~PDFViewport4Thumbnail() override;

    PdfViewportKind kind() const override { return PdfViewportKind::Thumbnail; }
    PDFRenderServer* renderServer() const override { return m_server; }
    bool hitTestsWholeRows() const override { return true; }
    bool keepsSelectionOnEmptyClick() const override { return true; }
    void prepare() override;
    void resetPaintSource(int rotate, double spacingPx, double scalePx, int pageCount, QList<PageGeo>& geos,
                          QSizeF& contentSize) override;
    void drawPage(QPainter* painter, const QRectF& rect, int page, const QImage& image) override;
    void drawPlaceholder(QPainter* painter, const QRectF& rect, int page, int paintIndex, int rotate) override;
    void onPageReady(int page_index, int paint_index, quint64 render_generation, const QImage& image) override;
    // Hands the document to the render server.
    void loadDocument(const QString& path, const QString& password);
    // A helper that ends after it has served pages is reported (sigHelperEnded) and replaced when a page is next
    // needed, instead of failing the load. Off by default: the overview reloads when it is opened again.
    void setRestartsLostHelper(bool on) { m_restartsLostHelper = on; }
    bool isHelperLost() const { return m_helperLost; }
    // The name prefix of the render server.
    virtual QString serverName() const;

    int pageWidth() const { return m_pageWidth; }
    void setPageWidth(int width) { m_pageWidth = width; }
    void setLabelColors(const QColor& normal, const QColor& selected);
    QColor labelColor() const { return m_labelColor; }
    QColor selectedLabelColor() const { return m_selectedLabelColor; }
    quint8 viewerIndex() const { return m_viewerIndex; }
    void setVisibleRegions(const QList<VisiblePageRegion>& regions);
    const QList<VisiblePageRegion>& visibleRegions() const { return m_visibleRegions; }
    void setShowMinimap(bool show);
    bool showMinimap() const { return m_showMinimap; }
    void resetPaintSource4FixedWidth(const QList<int>& pages, double spacing, QList<PageGeo>& geos,
                                     QSizeF& contentSize);
    // The minimap rectangle of a region on a thumbnail rectangle; null when none is drawn.
    static QRectF minimapRect(const VisiblePageRegion& region, const QRectF& thumb);

signals:
    void sigHelperEnded();
    // The replacing helper delivered its first page.
    void sigHelperBack();

protected:
    PDFViewport4Thumbnail(QLatin1String tag, quint8 viewerIndex, QWidget* parent);

private:
    void flushRegionRepaint();
    void onServerLoadResult(char status);

    int m_pageWidth = 0;
    QColor m_labelColor;
    QColor m_selectedLabelColor;
    quint8 m_viewerIndex = 0;
    PDFRenderServer* m_server = nullptr;
    QList<VisiblePageRegion> m_visibleRegions;
    QSet<int> m_dirtyPages;
    bool m_repaintPending = false;
    bool m_showMinimap = true;
    QString m_path;
    QString m_password;
    bool m_restartsLostHelper = false;
    bool m_served = false;     // the current helper delivered a page
    bool m_helperLost = false; // it ended after serving; a new one starts when a page is needed
    bool m_restarting = false; // a replacing helper is starting
};
