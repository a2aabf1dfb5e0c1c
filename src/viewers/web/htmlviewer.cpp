#include "viewers/web/htmlviewer.h"

#include "framework/viewercontext.h"
#include "platform/websandbox.h"
#include "uikit/themes/apptheme.h"
#include "utilities/errorlog.h"
#include "utilities/openglprobe.h"
#include "utilities/sharedreadfile.h"
#include "utilities/utilitiesprj.h"
#include "viewers/web/htmlactions.h"
#include "viewers/web/htmllinkpolicy.h"
#include "viewers/web/htmlzoom.h"
#include "viewers/web/previewscheme.h"
#include "viewers/web/weblog.h"
#include "viewers/web/webpage.h"
#include "viewers/web/websuffixes.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

QWebEngineProfile* sharedWebProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setCachePath(getTempDirPath());
        profile->setPersistentStoragePath(getDataDirPath() + QStringLiteral("web"));
    }
    return profile;
}

HtmlViewer::HtmlViewer(QWidget* parent)
    : ViewerBase(parent), m_actions(this), m_find(new HtmlFind(this)), m_zoom(new HtmlZoom(this)),
      m_markdown(new HtmlMarkdown(this)), m_pageLoad(new HtmlPageLoad(this)), m_doubleClick(new HtmlDoubleClick(this)),
      m_links(new HtmlLinkPolicy(this)), m_commands(new HtmlActions(this, m_actions, m_zoom, m_find, m_markdown))
{
    qCDebug(lcWeb) << this;
}

HtmlViewer::~HtmlViewer()
{
    qCDebug(lcWeb) << "~" << this;
    m_find->unwatchWindow();
    m_find->hideBar();
    if (m_page)
        m_page->disconnect();
    if (m_webView) {
        m_webView->stop();
        m_webView->disconnect();
    }
    if (!m_previewFolder.isEmpty())
        if (PreviewSchemeHandler* handler = PreviewSchemeHandler::install(nullptr))
            handler->removeFolder(m_previewFolder);
    qCDebug(lcWeb) << "~ done" << this;
}

bool HtmlViewer::isMarkdown() const
{
    return context() && glim_web::isMarkdownSuffix(context()->suffix());
}

bool HtmlViewer::usesPreviewScheme() const
{
    // Web archives load only from file URLs; they run no script either.
    if (!context() || isMarkdown())
        return false;
    const QString suffix = context()->suffix().toLower();
    return suffix != QLatin1String("mht") && suffix != QLatin1String("mhtml");
}

QSize HtmlViewer::getPreferredSize()
{
    const double r = context() ? context()->devicePixelRatio() : 1.0;
    return {qRound(900 * r), qRound(750 * r)};
}

void HtmlViewer::onCopyTriggered()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Copy);
}

void HtmlViewer::initView(QBoxLayout* content)
{
    m_contentLayout = content;
    const bool markdown = isMarkdown();

    // Without a graphics processor the engine's OpenGL would be Mesa's on the processor: its own software
    // compositor draws the page sooner and leaves the driver unloaded. Decided once, before the first view.
    static const bool graphicsChosen = [] {
        if (!glim_util::canUseAcceleratedOpenGL())
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(graphicsChosen);
    m_webView = new QWebEngineView(this);
    // No native child window here: under X11 the engine's render widget then crashes while it is created, and the
    // view needs none to stack under the floating find bar.
    m_doubleClick->watchView(m_webView);
    if (content)
        content->addWidget(m_webView, 0);

    if (markdown) {
        m_webView->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_webView, &QWidget::customContextMenuRequested, this, [this] { m_commands->showContextMenu(); });
    } else {
        m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    }

    m_page = new WebPage(sharedWebProfile(), m_webView);
    QWebEngineSettings* s = m_page->settings();
    s->setFontFamily(QWebEngineSettings::StandardFont, font().family());
    // A previewed HTML file runs no script of its own, reaches no network and no file outside its folder; the
    // generated Markdown page runs only our scripts over sanitised content.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, markdown);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, markdown);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    s->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, true);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setDefaultTextEncoding(QStringLiteral("UTF-8"));

    const QString path = context() ? context()->path() : QString();
    QStringList folders{QFileInfo(path).absolutePath()};
    if (markdown)
        folders.append(getAutoDelDirPath());
    m_interceptor = new PreviewRequestInterceptor(folders, markdown, m_page);
    if (usesPreviewScheme()) {
        m_previewFolder = folders.first();
        PreviewSchemeHandler::install(sharedWebProfile())->addFolder(m_previewFolder);
    }
    m_page->setUrlRequestInterceptor(m_interceptor);
    m_webView->setPage(m_page);

    m_zoom->setPage(m_page);
    m_find->init(m_webView, m_page, context() ? context()->devicePixelRatio() : 1.0);
}

const QList<QToolButton*>& HtmlViewer::controlButtons() const
{
    return m_commands->buttons();
}

void HtmlViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    // A pipe, a socket or a device under a page's or a drawing's name: what it is, is the reason, whether the engine
    // could start or not; and no other viewer reads one, so the property page says it.
    const QString notAFile = nonRegularFileReason(context() ? context()->path() : QString());
    if (!notAFile.isEmpty()) {
        GLIM_ERROR(lcWeb) << glim_log::noquote << notAFile;
        markRefusedForSize(this);
        QPointer<HtmlViewer> self(this);
        emit sigCommand(VCT_ShowToastMsg, notAFile);
        if (self)
            emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        return;
    }
    // As root with its sandbox on, the engine would end the whole program at its first view: the viewer fails
    // instead, with the reason, before any of the engine is made.
    if (glim::platform::webEngineSandboxEndsProcess()) {
        const QString why = tr("Pages can't be shown as root while the web engine's sandbox is on.\n"
                               "Set QTWEBENGINE_DISABLE_SANDBOX=1 to turn it off.");
        GLIM_ERROR(lcWeb) << glim_log::noquote << "web engine not started:" << why;
        QPointer<HtmlViewer> self(this);
        emit sigCommand(VCT_ShowToastMsg, why);
        if (self)
            emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        return;
    }
    // The conversion runs while the engine starts with the view (its longest wait), not after it.
    const bool converting = m_markdown->startConversion();
    initView(content);
    m_commands->init();
    m_commands->initCtrlbar(controlBar);
    const double ratio = context() ? context()->devicePixelRatio() : 1.0;
    updateDPR(ratio);
    updateTheme(context() ? context()->theme() : 0);

    const QString path = context() ? context()->path() : QString();
    if (!isMarkdown()) {
        initPageConnections();
        m_pageLoad->load(m_page, path,
                         usesPreviewScheme() ? glim_web::previewUrlForFile(path) : QUrl::fromLocalFile(path));
        return;
    }
    m_markdown->continueLoad(converting);
}

void HtmlViewer::initPageConnections()
{
    connect(m_page, &WebPage::sigLinkClicked, m_links, &HtmlLinkPolicy::follow);
    connect(m_page, &WebPage::sigAlert, this, [this](const QString& msg) { emit sigCommand(VCT_ShowToastMsg, msg); });
    connect(m_page, &WebPage::sigRequest4Files, this, [this] { emit sigCommand(VCT_WiggleWindow); });
    connect(m_page, &QWebEnginePage::loadFinished, this, &HtmlViewer::onWebLoaded);
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        qCDebug(lcWeb) << "loadProgress " << progress;
        if (progress >= 75)
            emit sigCommand(VCT_StateChange, 1);
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, [] { qCDebug(lcWeb) << "loadStarted"; });

    m_doubleClick->listen(m_page);
}

void HtmlViewer::onWebLoaded(bool ok)
{
    if (m_webLoaded)
        return;
    m_webLoaded = true;
    if (ok)
        qCDebug(lcWeb) << "onWebLoaded" << ok << m_page->url();
    // The view's input widget exists once something has rendered; watch it for real double-clicks.
    m_doubleClick->watchInput();
}

void HtmlViewer::updateDPR(double ratio)
{
    if (m_contentLayout) {
        const int m = int(6 * ratio);
        m_contentLayout->setContentsMargins(m, m, m, m);
    }
    m_commands->updateDPR(ratio);
    m_zoom->applyRatio(ratio);
    m_find->setRatio(ratio);
}

void HtmlViewer::updateTheme(int)
{
    if (m_page && isMarkdown())
        m_page->setBackgroundColor(app_theme::getColor(2));
    if (m_webView)
        m_webView->update();
}

void HtmlViewer::resizeEvent(QResizeEvent* event)
{
    ViewerBase::resizeEvent(event);
    m_find->viewerResized();
}

void HtmlViewer::showEvent(QShowEvent* event)
{
    ViewerBase::showEvent(event);
    m_find->watchWindow(window());
}

void HtmlViewer::hideEvent(QHideEvent* event)
{
    ViewerBase::hideEvent(event);
    m_find->hideBar();
}
