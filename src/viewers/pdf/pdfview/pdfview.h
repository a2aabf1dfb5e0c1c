#pragma once
// The scroll area around one PDFViewport: zoom (interactive with a debounce, steps, presets), fit modes, rotation,
// animated page scrolling, the current page, the visible page regions, and the mouse, wheel and link handling.

#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/pdfview/pdfviewport.h"
#include "viewers/pdf/pdfview/pdfviewtypes.h"

#include <QImage>
#include <QLatin1String>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

class QPropertyAnimation;

class PDFView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 6.0;

    PDFView(QLatin1String tag, QWidget* parent = nullptr);
    PDFView(QLatin1String tag, PDFViewport* viewport, QWidget* parent = nullptr);
    ~PDFView() override;

    virtual void loadFile(const QString& path, const QString& password);

    PdfViewTransform& transform() { return m_viewport->transform(); }
    PdfViewStyle& style() { return m_viewport->style(); }
    PDFViewport* pdfViewport() const { return m_viewport; }
    int curPage() const { return m_curPage; }
    int selectedPage() const { return m_viewport->selectedPage(); }
    void setSelectedPage(int page, bool animate);
    QList<QSize>& pageSizes() { return m_viewport->pageSizes(); }
    QList<QStringList>& metaInfo() { return m_viewport->metaInfo(); }
    void setMetaInfo(const QList<QStringList>& info) { m_viewport->setMetaInfo(info); }
    // The size of all laid-out pages, as the viewport's last re-layout set its minimum size.
    QSize contentSize() const { return m_viewport->minimumSize(); }
    QLatin1String logTag() const { return m_logTag; }

    void setTransform(const PdfViewTransform& transform);
    void setPageSizes(const QList<QSize>& sizes);
    void update4Transform();
    void update4Style();

    void zoom(double scale, bool interactive);
    void setScale(double scale) { zoom(scale, false); }
    double scale() const { return m_viewport->transform().scale; }
    void zoomIn(int steps);
    void zoomOut(int steps);
    void fitWndWidth();
    void fitWndHeight();
    void fitRealWidth();
    double fitWidthScale() const;
    double fitHeightScale() const;
    void rotateLeft();
    void rotateRight();

    void gotoPage(int page, bool animated);
    void centerOnPage(int page);
    void scrollToPage(int page, bool animated, bool centred);
    void scrollToPageRect(int page, const QRectF& rect);
    void stopScrollAnimation();
    void updateCurPage();
    QList<VisiblePageRegion> visiblePageRegions() const;
    QImage selectedImage() const;

    void updateLinkHover(const QPointF& contentPos);
    void clearLinkHover();
    void refreshLinkHover();

    bool isZoomDebouncing() const { return m_zoomTimer.isActive(); }
    bool isScrollAnimationRunning() const { return !m_scrollAnimation.isNull(); }

signals:
    void sigCurPageChanged(int num);
    void sigSelectedChanged(int num);
    void sigZoomedByWheel();
    void sigViewportResized();
    void sigLinkActivated(const glim_pdf::PdfLink& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void init();
    void onScrolled();
    void onScrollIdle();
    void onZoomSettled();
    void onScrollAnimationFinished();
    void applyScale(double scale, double ratio);
    // The scale times `factor` once per step; none for no step.
    void zoomSteps(int steps, double factor);

    PDFViewport* m_viewport = nullptr;
    QPoint m_lastDragPos;
    QPoint m_pressPos;
    bool m_dragged = false;
    bool m_leftPressed = false;
    int m_curPage = -1;
    PdfViewTransform m_transformCopy;
    bool m_pagesPlaced = false;
    QTimer m_zoomTimer;
    double m_pendingScale = 1.0;
    double m_savedScrollRatio = -1;
    QTimer m_scrollIdleTimer;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    QLatin1String m_logTag;
};

QString linkToolTipText(const glim_pdf::PdfLink& link);
