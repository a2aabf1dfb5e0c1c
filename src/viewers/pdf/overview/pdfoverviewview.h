/*
 * Declares the overview's outer widget and its toolbar, while the grid itself lives in
 * PDFOverviewViewport. The toolbar has no link to the view: it reports clicks as signals and takes
 * its enabled states through setters. The view holds the zoom level and passes scroll positions
 * around as an OverviewScrollAnchor value.
 */
#pragma once
// The page overview: a scroll view over the grid with keyboard navigation, eleven zoom levels that keep the page
// under the view centre in place, and a small floating toolbar (back, locate, zoom in, zoom out).

#include "viewers/pdf/pdfview/pdfview.h"

#include <QToolButton>
#include <QVBoxLayout>

// Only pointers to this class appear here, so code that calls members on the result of
// overviewViewport() has to include pdfoverviewviewport.h.
class PDFOverviewViewport;
class QGraphicsDropShadowEffect;

// Factors of the base cell width: with 160 pixels and a device ratio of 1, cells run from 80 (0.5)
// to 240 (1.5). Valid indexes are 0 to 10.
inline constexpr double overviewZoomLevels[11] = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5};

// A default anchor names no page: -1 is also what pageAtViewCenter() returns without a layout.
struct OverviewScrollAnchor {
    int page = -1;
    double offset = 0.0;
};

class PDFOverviewToolbarWgt : public QWidget {
    Q_OBJECT
public:
    explicit PDFOverviewToolbarWgt(QWidget* parent = nullptr);
    ~PDFOverviewToolbarWgt() override;

    void setScale(double s);
    void setZoomEnabled(bool zoomIn, bool zoomOut);
    void setLocateEnabled(bool enabled);
    QToolButton* backButton() const { return m_back; }
    QToolButton* locateButton() const { return m_locate; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }

signals:
    void sigBackClicked();
    void sigLocateClicked();
    void sigZoomInClicked();
    void sigZoomOutClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildButtons();
    QToolButton* addToolButton(int glyph, const QString& toolTip);
    void applyScale();

    QVBoxLayout* m_layout = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_locate = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    double m_scale = 1.0;
    QGraphicsDropShadowEffect* m_shadow = nullptr;
};

class PDFOverviewView : public PDFView {
    Q_OBJECT
public:
    PDFOverviewView(quint8 viewerIndex, QWidget* parent = nullptr);
    ~PDFOverviewView() override;

    void loadFile(const QString& path, const QString& password) override;
    void setPageSizes(const QList<QSize>& sizes);
    void setSelectedPage(int page);
    void setCurrentPage(int page);
    void syncStyle(quint8 darkMode, quint8 eyeCareMode);
    void updateDPR(double ratio);
    int pageCount() const;
    int columnCount() const;
    int currentPage() const;
    QRectF pageRect(int page) const;

    int zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(int level);
    void zoomInStep();
    void zoomOutStep();
    void locateSelectedPage();
    void activatePage(int page);
    void ensurePageVisible(int page);
    // The anchor is a copy built around a page number, so it stays meaningful after cells have
    // moved, where a raw scroll position would not.
    OverviewScrollAnchor captureScrollAnchor() const;
    void restoreScrollAnchor(const OverviewScrollAnchor& anchor);
    PDFOverviewToolbarWgt* toolbar() const { return m_toolbar; }
    PDFOverviewViewport* overviewViewport() const;

signals:
    void sigPageActivated(int page_index);
    void sigRequestClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();
    void updateZoomButtons();
    void placeToolbar();
    bool restoreScrollAnchorOnce(const OverviewScrollAnchor& anchor);

    PDFOverviewToolbarWgt* m_toolbar = nullptr;
    // Index 5 of overviewZoomLevels is 1.0, matching the viewport's initial m_zoom; change the two
    // together.
    int m_zoomLevel = 5;
};
