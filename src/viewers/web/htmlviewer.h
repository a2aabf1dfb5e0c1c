#pragma once
// The viewer type "HTML": local HTML files in a web page, Markdown files as a page built on a worker thread.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QVariant>

class FindBar;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;
class RenderLoadWatch;
class WebPage;
class PreviewRequestInterceptor;

enum class HtmlViewerAction {
    ZoomIn = 0,
    ZoomOut = 1,
    ToggleToc = 2,
    ViewSource = 3,
    SaveAsPdf = 4,
    ViewImage = 5,
    Find = 6
};

// The one off-the-record profile of every web viewer of the process.
QWebEngineProfile* sharedWebProfile();

class HtmlViewer : public ViewerBase {
    Q_OBJECT
public:
    explicit HtmlViewer(QWidget* parent);
    ~HtmlViewer() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    QString getViewerName() override { return QStringLiteral("HTML"); }
    QSize getPreferredSize() override;
    void onCopyTriggered() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    void placeFindBar();
    void toggleTocVisible();

    // For tests and tools.
    QWebEngineView* webView() const { return m_webView; }
    WebPage* page() const { return m_page; }
    FindBar* findBar() const { return m_findBar; }
    QAction* action(HtmlViewerAction id) const { return m_actions.action(id); }
    const QList<QToolButton*>& controlButtons() const { return m_buttons; }
    PreviewRequestInterceptor* requestInterceptor() const { return m_interceptor; }
    bool isWebLoaded() const { return m_webLoaded; }
    bool isMarkdown() const;
    bool startMarkdownConversion();
    // The renderer's processor time an HTML file's load may take (tests lower it); 0 puts the default back.
    static void setLoadProcessorLimitMs(int ms);

public slots:
    void onWebDoubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initView(QBoxLayout* content);
    void initActions();
    void initCtrlbar(QHBoxLayout* controlBar);
    void initPageConnections();
    void onMarkdownConverted(const QVariant& result);
    static QString markdownFailureText(const QString& reason);
    void onWebLoaded(bool ok);
    void onLinkClicked(const QUrl& url);
    void showMessagePage(const QString& title, const QString& text);
    // Why a file cannot be shown as a page (unreadable, empty, binary), or empty when it can.
    QString htmlFileProblem(const QString& path) const;
    void showContextMenu();
    void onSaveAs();
    void onSearchTextChanged(const QString& text, bool caseSensitive);
    void findInPage(bool backward, bool caseSensitive);
    bool doubleClickOpeningAllowed() const;
    void zoomBy(double step);
    double zoomOffsetForFile() const;
    void saveZoomForFile();
    bool isMainWnd() const;
    bool usesPreviewScheme() const;

    QWebEngineView* m_webView = nullptr;
    WebPage* m_page = nullptr;
    FindBar* m_findBar = nullptr;
    QString m_searchText;
    QPointer<QWidget> m_watchedWindow;
    double m_ratio = 1.0;
    QBoxLayout* m_contentLayout = nullptr;
    ViewerActionRegistry<HtmlViewerAction> m_actions;
    QList<QToolButton*> m_buttons;
    bool m_webLoaded = false;
    RenderLoadWatch* m_loadWatch = nullptr;
    PreviewRequestInterceptor* m_interceptor = nullptr;
    // The last real double-click the view received; a page may ask to open the file only right after one.
    QElapsedTimer m_lastDoubleClick;
    QPointer<QObject> m_watchedInput;
    QString m_previewFolder;
};
