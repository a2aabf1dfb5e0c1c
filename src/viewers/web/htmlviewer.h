#pragma once
// The viewer type "HTML": local HTML files in a web page, Markdown files as a page built on a worker thread.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"
#include "viewers/web/htmldoubleclick.h"
#include "viewers/web/htmlfind.h"
#include "viewers/web/htmlmarkdown.h"
#include "viewers/web/htmlpageload.h"

#include <QList>

class FindBar;
class HtmlActions;
class HtmlLinkPolicy;
class HtmlZoom;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;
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

    QString getViewerName() override { return QStringLiteral("HTML"); }
    QSize getPreferredSize() override;
    void onCopyTriggered() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override;

    // Wires the page's signals to the viewer, once, before the page's own load.
    void initPageConnections();

    // For tests and tools.
    QWebEngineView* webView() const { return m_webView; }
    WebPage* page() const { return m_page; }
    FindBar* findBar() const { return m_find->bar(); }
    QAction* action(HtmlViewerAction id) const { return m_actions.action(id); }
    const QList<QToolButton*>& controlButtons() const;
    PreviewRequestInterceptor* requestInterceptor() const { return m_interceptor; }
    bool isWebLoaded() const { return m_webLoaded; }
    bool isMarkdown() const;
    bool startMarkdownConversion() { return m_markdown->startConversion(); }
    // The renderer's processor time an HTML file's load may take (tests lower it); 0 puts the default back.
    static void setLoadProcessorLimitMs(int ms) { HtmlPageLoad::setLoadProcessorLimitMs(ms); }

public slots:
    void onWebDoubleClicked() { m_doubleClick->onWebDoubleClicked(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initView(QBoxLayout* content);
    void onWebLoaded(bool ok);
    bool usesPreviewScheme() const;

    QWebEngineView* m_webView = nullptr;
    WebPage* m_page = nullptr;
    QBoxLayout* m_contentLayout = nullptr;
    ViewerActionRegistry<HtmlViewerAction> m_actions;
    bool m_webLoaded = false;
    PreviewRequestInterceptor* m_interceptor = nullptr;
    QString m_previewFolder;
    HtmlFind* m_find;
    HtmlZoom* m_zoom;
    HtmlMarkdown* m_markdown;
    HtmlPageLoad* m_pageLoad;
    HtmlDoubleClick* m_doubleClick;
    HtmlLinkPolicy* m_links;
    HtmlActions* m_commands;
};
