#pragma once
// The PDF viewer's commands: its action table with the shortcuts and handlers, the buttons of the control bar and
// the page indicator, the context menu, and the display modes they change (zoom, colours, page gap, page layout).

#include <QObject>
#include <QPoint>

class PdfViewer;
class QHBoxLayout;

class PdfViewerCommands : public QObject {
    Q_OBJECT
public:
    explicit PdfViewerCommands(PdfViewer* viewer);

    void buildActions();
    void buildControlBar(QHBoxLayout* controlBar);
    // Shows the buttons and enables the actions that need a document; hiding them is for the password page.
    void showPageControls();
    void hidePageControls();
    // The control bar's glyphs, texts and button sizes at this ratio.
    void updateControlBarDPR(double ratio);
    void refreshIndicator();
    void setGapAction(const QString& mode);
    void execContextMenu(const QPoint& globalPos);

    // The display modes the commands change.
    void setZoomMode(const QString& mode);
    void applyZoomModeToCurrentView(const QString& mode);
    void setCurrentZoomAsCustom();
    void setColorMode(int mode);
    void applyPageGapMode(const QString& mode);
    void setPageLayout(const QString& layout);

private:
    // A page mode the user chose: kept under `key` by the main window's viewer, then applied.
    void choosePageMode(const char* key, const QString& mode, void (PdfViewerCommands::*apply)(const QString&));

    PdfViewer* v;
};
