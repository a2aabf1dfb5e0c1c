#pragma once
// The PDF viewer's panels around its page view: the page widget with the sidebar beside the view, the stack that
// holds it and the page overview, the thumbnails kept in step with the view's visible part, and the switch between
// the pages and the overview, which loads its document the first time it opens.

#include <QObject>
#include <QString>

class PdfViewer;
class QBoxLayout;

class PdfViewerPanels : public QObject {
    Q_OBJECT
public:
    explicit PdfViewerPanels(PdfViewer* viewer);

    // Makes the page widget around the viewer's page view, the sidebar, the stack and the overview; the stack goes
    // into content.
    void build(QBoxLayout* content);
    // The document opened: an overview loaded before takes the new page sizes.
    void onOpened();

    void toggleOverview();
    void showOverview(bool open);
    bool isOverviewLoaded() const { return m_overviewLoaded; }
    void syncThumbnails();

private:
    PdfViewer* v;
    bool m_overviewLoaded = false;
    QString m_overviewPath;
};
