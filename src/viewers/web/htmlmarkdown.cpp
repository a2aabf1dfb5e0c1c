/*
 * Turns a Markdown file into a page for the viewer, in two halves that overlap in time.
 * startConversion hands the path and the stored settings to a worker before the view exists;
 * continueLoad, called once the view is made, handles the cases that end in a message. The
 * worker's result arrives in onMarkdownConverted, which needs the viewer's page and loads the
 * converted file into it or shows the failure in words. The state of the table of contents travels
 * both ways: toggleTocVisible sends it to the page by script, and changes made in the page return
 * through the bridge.
 */
#include "viewers/web/htmlmarkdown.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "viewers/web/htmlpageload.h"
#include "viewers/web/htmlviewer.h"
#include "viewers/web/markdownpage.h"
#include "viewers/web/markdownworker.h"
#include "viewers/web/webbridges.h"
#include "viewers/web/weblog.h"
#include "viewers/web/webpage.h"
#include "viewers/web/webresources.h"

#include <QAction>
#include <QFileInfo>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

void storeWebSetting(const QString& key, const QVariant& value)
{
    SettingsHelper::instance()->setIni(key, value);
}

} // namespace

HtmlMarkdown::HtmlMarkdown(HtmlViewer* viewer) : QObject(viewer), m_viewer(viewer) {}

bool HtmlMarkdown::startConversion()
{
    if (!m_viewer->isMarkdown() || !glim_web::pageLibrariesAvailable())
        return false;
    // The context needs no check here: isMarkdown is false without one.
    const QString path = m_viewer->context()->path();
    const QFileInfo info(path);
    // A file of exactly the cap is still converted. continueLoad makes the same comparison, so the
    // two must change together.
    if (info.isFile() && info.size() > glim_web::kMarkdownSizeCap)
        return false;
    auto* worker = new MarkdownWorker();
    worker->setPath(path);
    worker->setTheme(m_viewer->context() ? m_viewer->context()->theme() : 0);
    const QString themeName =
        normalizeMarkdownTheme(SettingsHelper::instance()->getIni("WebView/markdown_theme").toString());
    worker->setMarkdownTheme(themeName);
    worker->setHeti(themeName == QLatin1String("heti"));
    // The stored style sheet path counts only for the custom theme; with another theme the worker
    // gets an empty one, even if a path is still stored.
    worker->setCssPath(themeName == QLatin1String("custom")
                           ? SettingsHelper::instance()->getIni("Others/markdown_css_path").toString()
                           : QString());
    worker->setShowToc(SettingsHelper::instance()->getIni("WebView/markdown_show_toc").toBool());
    worker->setTocExpanded(SettingsHelper::instance()->getIni("WebView/markdown_toc_expanded").toBool());

    auto* thread = new GlimThread();
    // Both connections are made before the thread starts, so neither its start nor an early result
    // is missed.
    connect(worker, &AbstractWorker::sigFinished, this, &HtmlMarkdown::onMarkdownConverted);
    connect(thread, &QThread::started, worker, &AbstractWorker::run);
    // Tied to the viewer's life, not this object's.
    startWorkerThread(thread, m_viewer, worker, true);
    return true;
}

void HtmlMarkdown::continueLoad(bool converting)
{
    const QString path = m_viewer->context() ? m_viewer->context()->path() : QString();
    const QFileInfo info(path);
    if (info.isFile() && info.size() > glim_web::kMarkdownSizeCap) {
        qCDebug(lcWeb) << "markdown above the size cap, handing over to the text viewer" << info.size();
        HtmlPageLoad::showMessagePage(m_viewer->page(), HtmlViewer::tr("File too large for the Markdown view"),
                                      HtmlViewer::tr("This Markdown file is larger than %1 MB and opens as text.")
                                          .arg(glim_web::kMarkdownSizeCap / (1024 * 1024)));
        // Comes last, with a return straight after it: the command asks for another viewer in
        // place of this one.
        emit m_viewer->sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Text"));
        return;
    }
    if (converting) {
        qCDebug(lcWeb) << "converting markdown asynchronously";
        return;
    }
    if (!glim_web::pageLibrariesAvailable()) {
        qCWarning(lcWeb) << "page libraries missing";
        // No conversion will get as far as making these connections, so they are made here, ahead
        // of the message.
        m_viewer->initPageConnections();
        HtmlPageLoad::showMessagePage(
            m_viewer->page(), HtmlViewer::tr("Page libraries missing"),
            HtmlViewer::tr("This build of Glim has no Markdown page libraries, so the Markdown cannot be rendered. "
                           "Use the source button to read the file as text."));
    }
}

void HtmlMarkdown::onMarkdownConverted(const QVariant& result)
{
    WebPage* page = m_viewer->page();
    // Success is a string, the path of the page; failure is a map with an "error" entry. A map
    // converts to an empty string, which leads into the failure branch, and a result that is
    // neither gives an empty reason and so the general text.
    const QString pagePath = result.toString();
    if (pagePath.isEmpty()) {
        const QString why = markdownFailureText(result.toMap().value(QStringLiteral("error")).toString());
        HtmlPageLoad::showMessagePage(page, HtmlViewer::tr("Cannot show this Markdown file"), why);
        // The window replaces a failed viewer, possibly at once: the reason goes first, and nothing of this viewer
        // is touched once the failure has been reported.
        QPointer<HtmlViewer> self(m_viewer);
        emit self->sigCommand(VCT_ShowToastMsg, why);
        if (self)
            emit self->sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        return;
    }
    auto* bridge = new MarkdownBridge(m_viewer);
    // A channel already on the page is kept, so objects registered on it earlier stay reachable; a
    // new one is made only when there is none.
    QWebChannel* channel = page->webChannel();
    if (!channel)
        channel = new QWebChannel(m_viewer);
    channel->registerObject(QStringLiteral("content"), bridge);
    // The main world is where the page's own scripts run, so they can reach the bridge; the
    // channel is in place before the load that starts them.
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    // Only the main window changes the stored setting, while the action's check mark follows the
    // page in any window.
    connect(bridge, &MarkdownBridge::sigTocVisibleChanged, this, [this](bool visible) {
        if (viewerContextIsMainWnd(m_viewer->context()))
            storeWebSetting(QStringLiteral("WebView/markdown_show_toc"), visible);
        if (QAction* a = m_viewer->action(HtmlViewerAction::ToggleToc))
            a->setChecked(visible);
    });
    connect(bridge, &MarkdownBridge::sigTocExpandedChanged, this, [this](bool expanded) {
        if (viewerContextIsMainWnd(m_viewer->context()))
            storeWebSetting(QStringLiteral("WebView/markdown_toc_expanded"), expanded);
    });
    m_viewer->initPageConnections();
    if (QAction* pdf = m_viewer->action(HtmlViewerAction::SaveAsPdf)) {
        // The action is the connection's context, so the connection ends with it and the lambda
        // never holds a dead pointer.
        connect(page, &QWebEnginePage::loadFinished, pdf, [pdf] {
            qCDebug(lcWeb) << "markdown loadFinished";
            pdf->setEnabled(true);
        });
    }
    page->load(QUrl::fromLocalFile(pagePath));
    m_viewer->webView()->update();
}

// Maps the worker's reason codes to translated text; an unknown or empty reason falls through to
// the last line.
QString HtmlMarkdown::markdownFailureText(const QString& reason)
{
    if (reason == QLatin1String(glim_web::markdown_failure::kNotRegular))
        return HtmlViewer::tr("This is not a regular file.");
    if (reason == QLatin1String(glim_web::markdown_failure::kUnreadable))
        return HtmlViewer::tr("The file could not be read.");
    // The size was within the cap when the conversion started, hence "has grown". The division
    // gives whole megabytes: a cap of 10485760 bytes would read as 10.
    if (reason == QLatin1String(glim_web::markdown_failure::kTooLarge))
        return HtmlViewer::tr("The file has grown larger than %1 MB.").arg(glim_web::kMarkdownSizeCap / (1024 * 1024));
    if (reason == QLatin1String(glim_web::markdown_failure::kNotText))
        return HtmlViewer::tr("The file is not text.");
    if (reason == QLatin1String(glim_web::markdown_failure::kTooDeep))
        return HtmlViewer::tr("The file nests lists or quotes more than %1 levels deep.")
            .arg(glim_web::kMarkdownMaxNesting);
    return HtmlViewer::tr("The page for this file could not be made.");
}

// Reads the check mark as it already stands and does not flip it; without the action the table
// counts as visible.
void HtmlMarkdown::toggleTocVisible()
{
    QAction* a = m_viewer->action(HtmlViewerAction::ToggleToc);
    const bool visible = a ? a->isChecked() : true;
    if (viewerContextIsMainWnd(m_viewer->context()))
        storeWebSetting(QStringLiteral("WebView/markdown_show_toc"), visible);
    const bool expanded = SettingsHelper::instance()->getIni("WebView/markdown_toc_expanded").toBool();
    // With the mark set and the stored expanded state off, the page runs updateTocState(true,
    // false). The call goes to the main world, where functions defined by the page's scripts live.
    if (WebPage* page = m_viewer->page())
        page->runJavaScript(QStringLiteral("updateTocState(%1, %2);")
                                .arg(visible ? QStringLiteral("true") : QStringLiteral("false"),
                                     expanded ? QStringLiteral("true") : QStringLiteral("false")),
                            QWebEngineScript::MainWorld);
}
