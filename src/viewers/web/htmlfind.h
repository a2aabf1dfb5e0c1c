#pragma once
// The web viewer's find bar: the search in the page and its matches, and the bar kept at the viewer's top right as
// the viewer and its window move.

#include <QObject>
#include <QPointer>
#include <QString>

class FindBar;
class QWebEnginePage;
class QWebEngineView;
class QWidget;

class HtmlFind : public QObject {
    Q_OBJECT
public:
    explicit HtmlFind(QWidget* viewer);

    // Makes the bar, over the view that was made before it.
    void init(QWebEngineView* view, QWebEnginePage* page, double ratio);
    FindBar* bar() const { return m_findBar; }
    // The Find action: opens the bar, searching again for what it holds.
    void open();
    void place();
    void setRatio(double ratio);
    // After the viewer's resize: placed again, and kept over the page.
    void viewerResized();
    void hideBar();
    // The viewer's window, watched for the moves that place the bar again; one window at a time.
    void watchWindow(QWidget* top);
    void unwatchWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSearchTextChanged(const QString& text, bool caseSensitive);
    void findInPage(bool backward, bool caseSensitive);

    QWidget* m_viewer;
    QWebEngineView* m_webView = nullptr;
    FindBar* m_findBar = nullptr;
    QString m_searchText;
    QPointer<QWidget> m_watchedWindow;
    double m_ratio = 1.0;
};
