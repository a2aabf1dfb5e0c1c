#pragma once
// The PDF viewer's per-file state: the password, zoom and rotation a file opens with, the selected page, the
// sidebar's tab and places and the scroll restored once it is open, and all of them written back.

#include "viewers/pdf/pdfrecentstate.h"

#include <QObject>

class PdfViewer;
class QScrollBar;

class PdfViewerRecent : public QObject {
    Q_OBJECT
public:
    explicit PdfViewerRecent(PdfViewer* viewer);

    // Before the document loads: the remembered password, and the zoom and rotation the view starts with.
    void restoreTransform();
    // Once the document is open: the selected page, and the sidebar's tab and places.
    void restoreOpened();
    // Once the host has laid the view out.
    void restoreScroll();
    // Nothing outside the main window's viewer, nor before the document is open.
    void save(const QString& password);

    static glim_pdf::recent::Entry find(const QString& path);
    static double scrollRatio(const QScrollBar* bar);
    static void setScrollRatio(QScrollBar* bar, double ratio);

private:
    PdfViewer* v;
};
