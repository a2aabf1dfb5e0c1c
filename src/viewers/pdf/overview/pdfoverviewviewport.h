/*
 * Declares a thumbnail viewport whose layout is driven by cell width and column count. Setters for
 * zoom, pixel ratio and page sizes may rebuild the grid, while those for the current and selected
 * page only repaint. Geometry queries such as pageRect() and rowHeight() read the last layout, so
 * call them after the change they should reflect.
 */
#pragma once
// The page overview's grid: every page one cell wide, columns from the visible width, numbered badges, the page of
// the reading view framed solid and the keyboard's page dashed; pictures are stretched while a zoom settles.

#include "viewers/pdf/sidebar/pdfviewport4thumbnail.h"

#include <QTimer>

class PDFOverviewViewport : public PDFViewport4Thumbnail {
    Q_OBJECT
public:
    // Cell width at zoom 1.0 and device ratio 1; both factors are multiplied in before rounding.
    static constexpr int kBaseCellWidth = 160;
    // Milliseconds without a further zoom change before sharper pictures may be requested.
    static constexpr int kZoomSettleMs = 400;

    PDFOverviewViewport(quint8 viewerIndex, QWidget* parent = nullptr);
    ~PDFOverviewViewport() override;

    PdfViewportKind kind() const override { return PdfViewportKind::Overview; }
    bool hitTestsWholeRows() const override { return false; }
    bool keepsSelectionOnEmptyClick() const override { return true; }
    void resetPaintSource(int rotate, double spacingPx, double scalePx, int pageCount, QList<PageGeo>& geos,
                          QSizeF& contentSize) override;
    void drawPage(QPainter* painter, const QRectF& rect, int page, const QImage& image) override;
    void drawPlaceholder(QPainter* painter, const QRectF& rect, int page, int paintIndex, int rotate) override;
    QString serverName() const override;

    void setPageSizes(const QList<QSize>& sizes);
    // True when the zoom was already this value and nothing changed.
    bool setZoom(double zoom);
    void setDevicePixelRatio(double ratio);
    void refreshLayout();
    void setCurrentPage(int page);
    void setSelectedPage(int page);
    // An empty rectangle means the page is not in the current layout.
    QRectF pageRect(int page) const;
    int pageAtViewCenter() const;
    double rowHeight(int page) const;

    int columns() const { return m_columns; }
    int currentPage() const { return m_currentPage; }
    double devicePixelRatio() const { return m_dpr; }
    double zoom() const { return m_zoom; }
    double gap() const;
    int cellWidth() const { return pageWidth(); }
    bool isZoomSettling() const { return m_zoomingCells; }

    void drawPageOverlay(QPainter* painter, const QRectF& rect, int page);

signals:
    // Carries the zero-based page index, one less than the number on the badge.
    void sigPageActivated(int page_index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCellWidth();
    int columnsForWidth() const;
    void relayout();
    void onZoomTimeout();

    int m_columns = 1;
    // -1 means no page has the dashed frame.
    int m_currentPage = -1;
    double m_dpr = 1.0;
    double m_zoom = 1.0;
    // Kept apart from pageWidth() because refreshLayout() overwrites that value before checking
    // whether the cells have changed.
    int m_laidOutCellWidth = 0;
    bool m_inResize = false;
    QPoint m_pressPos;
    bool m_leftPressed = false;
    QTimer m_zoomTimer;
    // Set by setZoom() and cleared by the timer; drawPage() checks it before asking for a sharper
    // picture.
    bool m_zoomingCells = false;
};
