#pragma once
// A double-click on the page opens the file with its default application, when the settings allow it: the view's
// own input gives the real double-click, and the page's report of it over the web channel counts only right after
// one, once.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class HtmlViewer;
class QWebEnginePage;
class QWebEngineView;

class HtmlDoubleClick : public QObject {
    Q_OBJECT
public:
    explicit HtmlDoubleClick(HtmlViewer* viewer);

    // Watches the view for the input widget it gets with its first render.
    void watchView(QWebEngineView* view);
    // The view's input widget, when it has one.
    void watchInput();
    // The page's listener and its channel object "glim".
    void listen(QWebEnginePage* page);
    // The page's report of a double-click.
    void onWebDoubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool doubleClickOpeningAllowed() const;

    HtmlViewer* m_viewer;
    QWebEngineView* m_webView = nullptr;
    // The last real double-click the view received; a page may ask to open the file only right after one.
    QElapsedTimer m_lastDoubleClick;
    QPointer<QObject> m_watchedInput;
};
