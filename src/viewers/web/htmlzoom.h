#pragma once
// The web viewer's zoom: steps of the page's zoom factor, and the offset from the screen's ratio remembered per file
// (by the main window only) and put back for the same ratio.

#include <QObject>

class ViewerBase;
class QWebEnginePage;

class HtmlZoom : public QObject {
    Q_OBJECT
public:
    explicit HtmlZoom(ViewerBase* viewer);

    void setPage(QWebEnginePage* page) { m_page = page; }
    void zoomBy(double step);
    // The screen's ratio, plus the file's remembered offset when it was made on that ratio.
    void applyRatio(double ratio);

private:
    double zoomOffsetForFile() const;
    void saveZoomForFile();

    ViewerBase* m_viewer;
    QWebEnginePage* m_page = nullptr;
};
