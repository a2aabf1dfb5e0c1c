// The Markdown half of the web viewer: the conversion on a worker, the page it makes, its failures in words, and the
// message page shown in place of a page that could not be made.
#include "viewers/web/htmlviewer.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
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

// Starts the conversion of a Markdown file of a size the view takes, when the page libraries are there; false
// otherwise (the caller then says why).
bool HtmlViewer::startMarkdownConversion()
{
    if (!isMarkdown() || !glim_web::pageLibrariesAvailable())
        return false;
    const QString path = context()->path();
    const QFileInfo info(path);
    // A missing path or one that is not a regular file gets past this test, so it is the worker
    // that reports it as unreadable or not regular. A file of exactly the cap is still converted.
    if (info.isFile() && info.size() > glim_web::kMarkdownSizeCap)
        return false;
    // Made without a parent, because a QObject that has one cannot be moved to another thread. The
    // worker schedules its own deletion at the end of run().
    auto* worker = new MarkdownWorker();
    worker->setPath(path);
    worker->setTheme(context() ? context()->theme() : 0);
    // This one name drives the setters below: "heti" asks for the other template and "custom"
    // passes the user's stylesheet path. For other names the path stays empty, which makes the
    // worker skip the user stylesheet.
    const QString themeName =
        normalizeMarkdownTheme(SettingsHelper::instance()->getIni("WebView/markdown_theme").toString());
    worker->setMarkdownTheme(themeName);
    worker->setHeti(themeName == QLatin1String("heti"));
    worker->setCssPath(themeName == QLatin1String("custom")
                           ? SettingsHelper::instance()->getIni("Others/markdown_css_path").toString()
                           : QString());
    worker->setShowToc(SettingsHelper::instance()->getIni("WebView/markdown_show_toc").toBool());
    worker->setTocExpanded(SettingsHelper::instance()->getIni("WebView/markdown_toc_expanded").toBool());

    auto* thread = new GlimThread();
    // Connected before the thread starts, so the result cannot be missed. The signal is emitted on
    // the worker's thread and the viewer lives on another, so Qt queues the call and the page is
    // touched only on the viewer's own thread.
    connect(worker, &AbstractWorker::sigFinished, this, &HtmlViewer::onMarkdownConverted);
    connect(thread, &QThread::started, worker, &AbstractWorker::run);
    startWorkerThread(thread, this, worker, true);
    // True means only that the conversion was started; it can still fail, and onMarkdownConverted
    // then handles that.
    return true;
}

void HtmlViewer::showMessagePage(const QString& title, const QString& text)
{
    if (!m_page)
        return;
    // Lightness runs from 0 to 255, so a background in the lower half gets the dark pair of
    // colours: #202020 has lightness 32 and counts as dark.
    const bool dark = app_theme::getColor(2).lightness() < 128;
    // All four values go through one arg() call, which fills the markers in a single pass. A title
    // holding "%4" therefore stays as typed, where chained calls would replace it with the text.
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
                       "body{font-family:sans-serif;margin:0;display:flex;align-items:center;justify-content:center;"
                       "height:100vh;background:%1;color:%2}div{max-width:520px;padding:24px;text-align:center}"
                       "h2{font-weight:600;font-size:18px}p{opacity:.8;line-height:1.5}</style></head>"
                       "<body><div id=\"glim-message\"><h2>%3</h2><p>%4</p></div></body></html>")
            .arg(dark ? QStringLiteral("#121212") : QStringLiteral("#ffffff"),
                 dark ? QStringLiteral("#dddddd") : QStringLiteral("#222222"), title.toHtmlEscaped(),
                 text.toHtmlEscaped());
    m_page->setHtml(html, QUrl(QStringLiteral("qrc:/glim-message")));
}

// Called once per conversion, as the worker reports on every way out of run(). A string is the
// path of the finished page; a map carries a failure code.
void HtmlViewer::onMarkdownConverted(const QVariant& result)
{
    const QString pagePath = result.toString();
    if (pagePath.isEmpty()) {
        const QString why = markdownFailureText(result.toMap().value(QStringLiteral("error")).toString());
        showMessagePage(tr("Cannot show this Markdown file"), why);
        // The window replaces a failed viewer, possibly at once: the reason goes first, and nothing of this viewer
        // is touched once the failure has been reported.
        QPointer<HtmlViewer> self(this);
        emit sigCommand(VCT_ShowToastMsg, why);
        if (self)
            emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        return;
    }
    auto* bridge = new MarkdownBridge(this);
    // A channel already on the page is reused, so objects registered on it earlier stay reachable
    // for the script.
    QWebChannel* channel = m_page->webChannel();
    if (!channel)
        channel = new QWebChannel(this);
    // Registered before the load below, so the object is there when the page's script connects to
    // the channel.
    channel->registerObject(QStringLiteral("content"), bridge);
    m_page->setWebChannel(channel, QWebEngineScript::MainWorld);

    // The menu tick follows the page in every window, but only the main window stores the setting.
    // A change in another window thus does not alter what the next startMarkdownConversion reads.
    connect(bridge, &MarkdownBridge::sigTocVisibleChanged, this, [this](bool visible) {
        if (isMainWnd())
            storeWebSetting(QStringLiteral("WebView/markdown_show_toc"), visible);
        if (QAction* a = m_actions.action(HtmlViewerAction::ToggleToc))
            a->setChecked(visible);
    });
    connect(bridge, &MarkdownBridge::sigTocExpandedChanged, this, [this](bool expanded) {
        if (isMainWnd())
            storeWebSetting(QStringLiteral("WebView/markdown_toc_expanded"), expanded);
    });
    initPageConnections();
    if (QAction* pdf = m_actions.action(HtmlViewerAction::SaveAsPdf)) {
        // Connected before load(), so the first loadFinished is not missed. With the action as
        // context object, the connection ends when the action is destroyed.
        connect(m_page, &QWebEnginePage::loadFinished, pdf, [pdf] {
            qCDebug(lcWeb) << "markdown loadFinished";
            pdf->setEnabled(true);
        });
    }
    m_page->load(QUrl::fromLocalFile(pagePath));
    m_webView->update();
}

QString HtmlViewer::markdownFailureText(const QString& reason)
{
    if (reason == QLatin1String(glim_web::markdown_failure::kNotRegular))
        return tr("This is not a regular file.");
    if (reason == QLatin1String(glim_web::markdown_failure::kUnreadable))
        return tr("The file could not be read.");
    // The division turns the cap into whole megabytes: 8 * 1024 * 1024 gives "8 MB".
    if (reason == QLatin1String(glim_web::markdown_failure::kTooLarge))
        return tr("The file has grown larger than %1 MB.").arg(glim_web::kMarkdownSizeCap / (1024 * 1024));
    if (reason == QLatin1String(glim_web::markdown_failure::kNotText))
        return tr("The file is not text.");
    if (reason == QLatin1String(glim_web::markdown_failure::kTooDeep))
        return tr("The file nests lists or quotes more than %1 levels deep.").arg(glim_web::kMarkdownMaxNesting);
    // Reached for kNoPage and also for an empty or unknown code, so the user is always given some
    // text.
    return tr("The page for this file could not be made.");
}
