#pragma once
// The PDF viewer's password prompt: the password page in the viewer's stack while the document stays locked, the
// retry with the typed password, and the sidebar loaded again with it once the retry opened the document.

#include <QObject>

class PdfPasswordWgt;
class PdfViewer;

class PdfPasswordPrompt : public QObject {
    Q_OBJECT
public:
    explicit PdfPasswordPrompt(PdfViewer* viewer);

    // The page in the viewer's stack; made by the first call that asks to create it.
    PdfPasswordWgt* page(bool create);
    // The document wants a password or refused the one typed: the page shows in place of the pages.
    void showLocked();
    // The document opened.
    void onOpened();

private:
    PdfViewer* v;
    bool m_retryPending = false;
};
