#pragma once
// The page behind the web viewer's view: it decides what a page may do by itself (load its own file, follow links
// inside the same document, load resources from the program) and hands links, file pickers and script dialogs to
// the viewer as signals.

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(QWebEngineProfile* profile, QObject* parent);

signals:
    void sigLinkClicked(const QUrl& url);
    void sigRequest4Files();
    void sigAlert(const QString& msg);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// Keeps a previewed page inside its own folder: resources of the program (qrc), inline data and blobs, and local
// files inside the allowed folders load; every other local file and the network are refused. Remote images may be
// allowed for Markdown pages (badges); nothing else remote is. Set before the page loads, never changed after.
class PreviewRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    PreviewRequestInterceptor(const QStringList& allowedFolders, bool allowRemoteImages, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // The decision alone, for tests.
    bool allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type) const;
    int blockedCount() const { return m_blocked.loadRelaxed(); }

private:
    QStringList m_folders; // absolute, canonical, each ending in "/"
    bool m_allowRemoteImages;
    QAtomicInt m_blocked;
};
