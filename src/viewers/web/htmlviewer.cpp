#include "viewers/web/htmlviewer.h"

#include "framework/viewercontext.h"
#include "framework/viewerselector.h"
#include "platform/websandbox.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/findbar.h"
#include "utilities/errorlog.h"
#include "utilities/glimthread.h"
#include "utilities/openglprobe.h"
#include "utilities/sharedreadfile.h"
#include "utilities/startworkerthread.h"
#include "utilities/utilitiesprj.h"
#include "utilities/xmlentities.h"
#include "viewers/web/markdownpage.h"
#include "viewers/web/markdownworker.h"
#include "viewers/web/pdfsaving.h"
#include "viewers/web/previewscheme.h"
#include "viewers/web/renderwatch.h"
#include "viewers/web/webbridges.h"
#include "viewers/web/weblog.h"
#include "viewers/web/webpage.h"
#include "viewers/web/webresources.h"
#include "viewers/web/websuffixes.h"

#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPointer>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QToolButton>
#include <QWebChannel>
#include <QWebEngineFindTextResult>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace {

// How long after a real double-click a page's report of it is honoured.
constexpr qint64 kDoubleClickWindowMs = 1500;

// Interface thread only.
int g_loadProcessorLimitMs = RenderLoadWatch::kDefaultLimitMs;

QVariant setting(const char* key)
{
    return SettingsHelper::instance()->getIni(QAnyStringView(key));
}

void storeSetting(const QString& key, const QVariant& value)
{
    SettingsHelper::instance()->setIni(key, value);
}

QVariantList zoomRecordForFile(const QString& path)
{
    const QVariantList list = setting("WebView/web_recents_list_4_scale").toList();
    for (const QVariant& v : list) {
        const QVariantList rec = v.toList();
        if (rec.isEmpty())
            continue;
        if (rec.first().toString() == path)
            return rec.size() == 3 ? rec : QVariantList();
    }
    return {};
}

// The double-click listener; it talks only from the top document, and only for a click the user made.
const char* const kDblClickScript = R"JS(
(function () {
  if (window !== window.top) return;
  console.log('Glim: script injected');
  var glimChannel = null;
  if (typeof QWebChannel !== 'undefined' && window.qt && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) { glimChannel = channel; });
  }
  document.addEventListener('dblclick', function (e) {
    if (!e.isTrusted) return;
    window.glimDoubleClicks = (window.glimDoubleClicks || 0) + 1;
    if (glimChannel && glimChannel.objects.glim) glimChannel.objects.glim.onWebDoubleClicked();
  }, true);
})();
)JS";

} // namespace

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

HtmlViewer::HtmlViewer(QWidget* parent) : ViewerBase(parent), m_actions(this)
{
    qCDebug(lcWeb) << this;
}

HtmlViewer::~HtmlViewer()
{
    qCDebug(lcWeb) << "~" << this;
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow.clear();
    }
    if (m_findBar)
        m_findBar->hide();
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

bool HtmlViewer::isMainWnd() const
{
    return viewerContextIsMainWnd(context());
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
    m_ratio = context() ? context()->devicePixelRatio() : 1.0;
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
    m_webView->installEventFilter(this);
    if (content)
        content->addWidget(m_webView, 0);

    if (markdown) {
        m_webView->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_webView, &QWidget::customContextMenuRequested, this, [this] { showContextMenu(); });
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

    // A child of the viewer, drawn over the page by the window itself: a bar of its own window needs a compositor
    // for its translucent edge (a black box without one) and can stand out past the window.
    m_findBar = new FindBar(this, 0);
    m_findBar->hide();
    m_findBar->bindShortcuts(this);
    connect(m_findBar, &FindBar::searchTextChanged, this, &HtmlViewer::onSearchTextChanged);
    connect(m_findBar, &FindBar::findNext, this, [this](bool cs) { findInPage(false, cs); });
    connect(m_findBar, &FindBar::findPrev, this, [this](bool cs) { findInPage(true, cs); });
    connect(m_findBar, &FindBar::statusWidthChanged, this, &HtmlViewer::placeFindBar);
    connect(m_findBar, &FindBar::focusReturnRequested, this, [this] {
        if (m_webView)
            m_webView->setFocus();
    });
    connect(m_findBar, &FindBar::closed, this, [this] {
        m_findBar->slideVisible(false);
        m_searchText.clear();
        if (m_webView) {
            m_webView->findText(QString());
            m_webView->setFocus();
        }
    });
    connect(m_page, &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult& r) {
        if (!m_findBar)
            return;
        m_findBar->setSearching(false);
        m_findBar->setMatchStatus(m_searchText, r.activeMatch(), r.numberOfMatches());
    });
}

void HtmlViewer::initActions()
{
    auto key = [](const char* k) { return setting(k).toString(); };
    QAction* a = m_actions.addAction(HtmlViewerAction::ZoomIn, key("Keyboard/web_zoom_in"), QString(), false);
    connect(a, &QAction::triggered, this, [this] { zoomBy(0.1); });
    a = m_actions.addAction(HtmlViewerAction::ZoomOut, key("Keyboard/web_zoom_out"), QString(), false);
    connect(a, &QAction::triggered, this, [this] { zoomBy(-0.1); });
    m_actions.addKeypadZoomShortcuts(HtmlViewerAction::ZoomIn, HtmlViewerAction::ZoomOut);

    a = m_actions.addAction(HtmlViewerAction::Find, key("Keyboard/search"), tr("Find"), false);
    connect(a, &QAction::triggered, this, [this] {
        if (!m_findBar)
            return;
        placeFindBar();
        if (m_findBar->open())
            onSearchTextChanged(m_findBar->text(), m_findBar->isCaseSensitive());
    });
    a = m_actions.addAction(HtmlViewerAction::ViewSource, key("Keyboard/web_view_source"), QString(), false);
    connect(a, &QAction::triggered, this,
            [this] { emit sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Text")); });

    if (isMarkdown()) {
        a = m_actions.addAction(HtmlViewerAction::ToggleToc, key("Keyboard/web_md_toc"), tr("Show TOC"), true);
        a->setChecked(setting("WebView/markdown_show_toc").toBool());
        connect(a, &QAction::triggered, this, &HtmlViewer::toggleTocVisible);
        a = m_actions.addAction(HtmlViewerAction::SaveAsPdf, key("Keyboard/web_save_as_pdf"), tr("Save as PDF"), false);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, &HtmlViewer::onSaveAs);
    }
    if (context() && context()->suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0 &&
        !ViewerSelector::isViewerDisabled(QStringLiteral("Image"))) {
        a = m_actions.addAction(HtmlViewerAction::ViewImage, key("Keyboard/web_view_image"), QStringLiteral("SVG"),
                                false);
        connect(a, &QAction::triggered, this,
                [this] { emit sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Image")); });
    }
}

void HtmlViewer::initCtrlbar(QHBoxLayout* controlBar)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    if (!controlBar)
        return;
    controlBar->addStretch();
    auto add = [&](HtmlViewerAction id, QChar glyph, const QString& tip) {
        QToolButton* b = m_actions.createButton(id, QString(glyph), tip);
        controlBar->addWidget(b, 0);
        m_buttons.append(b);
    };
    const bool markdown = isMarkdown();
    if (markdown && setting("WebView/show_save_as_pdf_btn").toBool())
        add(HtmlViewerAction::SaveAsPdf, QChar(0xE903), QString());
    if (!ViewerSelector::isViewerDisabled(QStringLiteral("Text")))
        add(HtmlViewerAction::ViewSource, QChar(0xE924), markdown ? tr("Markdown Source") : tr("HTML Source"));
    if (m_actions.action(HtmlViewerAction::ViewImage))
        add(HtmlViewerAction::ViewImage, QChar(0xE902), QString());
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
    const bool converting = startMarkdownConversion();
    initView(content);
    initActions();
    initCtrlbar(controlBar);
    const double ratio = context() ? context()->devicePixelRatio() : 1.0;
    updateDPR(ratio);
    updateTheme(context() ? context()->theme() : 0);

    const QString path = context() ? context()->path() : QString();
    if (!isMarkdown()) {
        initPageConnections();
        const QString problem = htmlFileProblem(path);
        if (!problem.isEmpty()) {
            qCDebug(lcWeb) << "not shown as a page:" << problem << path;
            showMessagePage(tr("Cannot show this file as a page"), problem);
            return;
        }
        m_loadWatch = new RenderLoadWatch(m_page, g_loadProcessorLimitMs, this);
        connect(m_loadWatch, &RenderLoadWatch::sigTooCostly, this, [this] {
            // The message written in place of the file would wait for the renderer still laying it out (the preview
            // scheme's pages share their renderer with what is written in their place); a page of another site
            // goes to a new renderer, and the old one, left with nothing, is ended. The message follows it there.
            const QUrl blank(QStringLiteral("qrc:/blank.html"));
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(m_page, &QWebEnginePage::loadFinished, this, [this, once, blank] {
                if (m_page->url() != blank)
                    return;
                disconnect(*once);
                showMessagePage(tr("Cannot show this file as a page"),
                                tr("This page takes too long to lay out: the web engine worked on it for more than "
                                   "%1 seconds of processor time without finishing.")
                                    .arg(m_loadWatch->limitMs() / 1000));
            });
            m_page->load(blank);
        });
        m_page->load(usesPreviewScheme() ? glim_web::previewUrlForFile(path) : QUrl::fromLocalFile(path));
        m_loadWatch->start();
        return;
    }

    const QFileInfo info(path);
    if (info.isFile() && info.size() > glim_web::kMarkdownSizeCap) {
        qCDebug(lcWeb) << "markdown above the size cap, handing over to the text viewer" << info.size();
        showMessagePage(tr("File too large for the Markdown view"),
                        tr("This Markdown file is larger than %1 MB and opens as text.")
                            .arg(glim_web::kMarkdownSizeCap / (1024 * 1024)));
        emit sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Text"));
        return;
    }
    if (converting) {
        qCDebug(lcWeb) << "converting markdown asynchronously";
        return;
    }
    if (!glim_web::pageLibrariesAvailable()) {
        qCWarning(lcWeb) << "page libraries missing";
        initPageConnections();
        showMessagePage(tr("Page libraries missing"),
                        tr("This build of Glim has no Markdown page libraries, so the Markdown cannot be rendered. "
                           "Use the source button to read the file as text."));
    }
}

namespace {

// An XML document that declares entities is read whole up to this size, to count their uses.
constexpr qint64 kWholeEntityCheckBytes = 4 * 1024 * 1024;

} // namespace

QString HtmlViewer::htmlFileProblem(const QString& path) const
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return tr("The file could not be read.");
    const QByteArray head = file.read(4096);
    if (head.isEmpty())
        return tr("The file is empty.");
    // UTF-16 pages start with a byte-order mark; any other NUL byte means a binary file under a page's name.
    const bool utf16 = head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff");
    if (!utf16 && head.contains('\0'))
        return tr("The file is not an HTML document.");
    // A drawing or page the engine reads as XML expands the entities its document type declares.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.name() != QLatin1String("application/xml") && !type.inherits(QStringLiteral("application/xml")))
        return {};
    QByteArray start = head + file.read(glim_util::xml::kEntityScanBytes - head.size());
    glim_util::xml::EntityCheck check = glim_util::xml::checkDeclaredEntities(start, file.atEnd());
    // Entities declared: their uses in the rest of the file count too, for a file of a size read at once.
    if (check == glim_util::xml::EntityCheck::Unchecked && !file.atEnd() && file.size() <= kWholeEntityCheckBytes) {
        start += file.read(kWholeEntityCheckBytes);
        check = glim_util::xml::checkDeclaredEntities(start, file.atEnd());
    }
    switch (check) {
    case glim_util::xml::EntityCheck::Fine:
        return {};
    case glim_util::xml::EntityCheck::TooLarge:
        return tr("The file declares entities that stand for more text than can be shown (over %1 characters for "
                  "one, or %2 MB for all their uses); they are not expanded.")
            .arg(glim_util::xml::kMaxEntityExpansion)
            .arg(glim_util::xml::kMaxDocumentExpansion / (1024 * 1024));
    case glim_util::xml::EntityCheck::Unchecked:
        break;
    }
    return tr("The entities the file declares can't be checked: the file is too large or its declarations too "
              "involved.");
}

void HtmlViewer::setLoadProcessorLimitMs(int ms)
{
    g_loadProcessorLimitMs = ms > 0 ? ms : RenderLoadWatch::kDefaultLimitMs;
}

bool HtmlViewer::doubleClickOpeningAllowed() const
{
    return setting("open_with_default").toBool() && !SettingsHelper::instance()->isReadOnly();
}

void HtmlViewer::initPageConnections()
{
    connect(m_page, &WebPage::sigLinkClicked, this, &HtmlViewer::onLinkClicked);
    connect(m_page, &WebPage::sigAlert, this, [this](const QString& msg) { emit sigCommand(VCT_ShowToastMsg, msg); });
    connect(m_page, &WebPage::sigRequest4Files, this, [this] { emit sigCommand(VCT_WiggleWindow); });
    connect(m_page, &QWebEnginePage::loadFinished, this, &HtmlViewer::onWebLoaded);
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        qCDebug(lcWeb) << "loadProgress " << progress;
        if (progress >= 75)
            emit sigCommand(VCT_StateChange, 1);
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, [] { qCDebug(lcWeb) << "loadStarted"; });

    if (!doubleClickOpeningAllowed())
        return;
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!client.open(QIODevice::ReadOnly)) {
        GLIM_ERROR(lcWeb) << "HtmlViewer::initPageConnections";
        return;
    }
    // An HTML preview runs no page script, so the listener lives in the application's own world where the page
    // cannot reach the channel; the Markdown page shares its world with the "content" object.
    const quint32 world = isMarkdown() ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
    QWebChannel* channel = m_page->webChannel();
    if (!channel)
        channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("glim"), new HtmlViewerDblClickBridge(this));
    m_page->setWebChannel(channel, world);

    const QString clientSource = QString::fromUtf8(client.readAll());
    for (const QString& source : {clientSource, QString::fromUtf8(kDblClickScript)}) {
        QWebEngineScript script;
        script.setSourceCode(source);
        script.setWorldId(world);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // Sub-frames never reach the viewer.
        script.setRunsOnSubFrames(false);
        m_page->scripts().insert(script);
    }
}

void HtmlViewer::onLinkClicked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        if (!openUrlWithDefaultApp(url))
            emit sigCommand(VCT_WiggleWindow);
        return;
    }
    const QString local = url.isLocalFile() ? url.toLocalFile() : glim_web::fileForPreviewUrl(url);
    if (!local.isEmpty()) {
        // A linked file is previewed, a linked folder revealed; neither is ever run.
        const QFileInfo target(local);
        if (target.isFile()) {
            emit sigCommand(VCT_LoadViewerWithNewPath, target.absoluteFilePath());
            return;
        }
        if (target.isDir()) {
            emit sigCommand(VCT_RevealInExplorer, target.absoluteFilePath());
            return;
        }
    }
    qCDebug(lcWeb) << "link refused" << url.toDisplayString().left(200);
    emit sigCommand(VCT_WiggleWindow);
}

void HtmlViewer::onWebLoaded(bool ok)
{
    if (m_webLoaded)
        return;
    m_webLoaded = true;
    if (ok)
        qCDebug(lcWeb) << "onWebLoaded" << ok << m_page->url();
    // The view's input widget exists once something has rendered; watch it for real double-clicks.
    if (m_webView && m_webView->focusProxy() && m_watchedInput != m_webView->focusProxy()) {
        m_watchedInput = m_webView->focusProxy();
        m_watchedInput->installEventFilter(this);
    }
}

void HtmlViewer::onWebDoubleClicked()
{
    if (!doubleClickOpeningAllowed())
        return;
    // Only a double-click the user made on the view counts, and each counts once.
    if (!m_lastDoubleClick.isValid() || m_lastDoubleClick.elapsed() > kDoubleClickWindowMs) {
        qCDebug(lcWeb) << "double-click report without a real double-click ignored";
        return;
    }
    m_lastDoubleClick.invalidate();
    emit sigCommand(VCT_OpenByDefaultSoftware, context() ? context()->path() : QString());
}

void HtmlViewer::toggleTocVisible()
{
    QAction* a = m_actions.action(HtmlViewerAction::ToggleToc);
    const bool visible = a ? a->isChecked() : true;
    if (isMainWnd())
        storeSetting(QStringLiteral("WebView/markdown_show_toc"), visible);
    const bool expanded = setting("WebView/markdown_toc_expanded").toBool();
    if (m_page)
        m_page->runJavaScript(QStringLiteral("updateTocState(%1, %2);")
                                  .arg(visible ? QStringLiteral("true") : QStringLiteral("false"),
                                       expanded ? QStringLiteral("true") : QStringLiteral("false")),
                              QWebEngineScript::MainWorld);
}

void HtmlViewer::zoomBy(double step)
{
    if (!m_page)
        return;
    const double before = m_page->zoomFactor();
    m_page->setZoomFactor(before + step);
    // The engine has no change signal here; it ignores factors outside its range, so compare.
    if (!qFuzzyCompare(m_page->zoomFactor(), before)) {
        qCDebug(lcWeb) << "zoomFactorChanged" << m_page->zoomFactor();
        saveZoomForFile();
    }
}

double HtmlViewer::zoomOffsetForFile() const
{
    if (!context())
        return 0;
    const QVariantList rec = zoomRecordForFile(context()->path());
    if (rec.isEmpty())
        return 0;
    if (rec.at(2).toDouble() != context()->devicePixelRatio())
        return 0;
    bool ok = false;
    const double offset = rec.at(1).toDouble(&ok);
    return ok ? offset : 0;
}

void HtmlViewer::saveZoomForFile()
{
    if (!context() || context()->path().isEmpty() || !isMainWnd() || !m_page)
        return;
    const QString path = context()->path();
    QVariantList list = setting("WebView/web_recents_list_4_scale").toList();
    for (int i = 0; i < list.size(); ++i) {
        const QVariantList rec = list.at(i).toList();
        if (!rec.isEmpty() && rec.first().toString() == path) {
            list.removeAt(i);
            break;
        }
    }
    const double ratio = context()->devicePixelRatio();
    list.prepend(QVariant(QVariantList{path, m_page->zoomFactor() - ratio, ratio}));
    while (list.size() > 64)
        list.removeLast();
    storeSetting(QStringLiteral("WebView/web_recents_list_4_scale"), list);
}

void HtmlViewer::updateDPR(double ratio)
{
    if (m_contentLayout) {
        const int m = int(6 * ratio);
        m_contentLayout->setContentsMargins(m, m, m, m);
    }
    QFont& font = app_theme::iconFont(int(22 * ratio));
    for (QToolButton* b : std::as_const(m_buttons)) {
        b->setFixedSize(int(30 * ratio), int(30 * ratio));
        b->setFont(font);
    }
    if (m_page) {
        const double target = ratio + zoomOffsetForFile();
        if (!qFuzzyCompare(m_page->zoomFactor(), target))
            m_page->setZoomFactor(target);
    }
    m_ratio = ratio;
    placeFindBar();
}

void HtmlViewer::updateTheme(int)
{
    if (m_page && isMarkdown())
        m_page->setBackgroundColor(app_theme::getColor(2));
    if (m_webView)
        m_webView->update();
}

void HtmlViewer::showContextMenu()
{
    QMenu menu(this);
    if (QAction* a = m_actions.action(HtmlViewerAction::ToggleToc))
        menu.addAction(a);
    if (QAction* a = m_actions.action(HtmlViewerAction::Find))
        menu.addAction(a);
    menu.exec(QCursor::pos());
}

void HtmlViewer::onSearchTextChanged(const QString& text, bool caseSensitive)
{
    m_searchText = text;
    if (!m_findBar || !m_webView)
        return;
    if (!text.isEmpty()) {
        m_findBar->setSearching(true);
        findInPage(false, caseSensitive);
        return;
    }
    m_findBar->setSearching(false);
    m_webView->findText(QString());
    m_findBar->setMatchStatus(QString(), 0, 0);
}

void HtmlViewer::findInPage(bool backward, bool caseSensitive)
{
    if (m_searchText.isEmpty() && m_findBar)
        m_searchText = m_findBar->text();
    if (m_searchText.isEmpty() || !m_webView)
        return;
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (caseSensitive)
        flags |= QWebEnginePage::FindCaseSensitively;
    m_webView->findText(m_searchText, flags);
}

void HtmlViewer::placeFindBar()
{
    if (m_findBar)
        m_findBar->placeTopRight(width(), 0, std::max(1.0, m_ratio));
}

void HtmlViewer::onSaveAs()
{
    if (QAction* a = m_actions.action(HtmlViewerAction::SaveAsPdf))
        a->setEnabled(false);
    qCDebug(lcWeb) << "saved as started";
    QPointer<HtmlViewer> self(this);
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                             QMarginsF(0, 0, 0, 0));
    m_page->printToPdf(
        [self](const QByteArray& data) {
            if (!self) {
                GLIM_ERROR(lcWeb) << "viewer gone before the PDF arrived";
                return;
            }
            auto enableAgain = qScopeGuard([self] {
                if (self)
                    if (QAction* a = self->m_actions.action(HtmlViewerAction::SaveAsPdf))
                        a->setEnabled(true);
            });
            const QString failed = tr("Failed to save as PDF");
            if (data.isEmpty()) {
                GLIM_ERROR(lcWeb) << "no data";
                emit self->sigCommand(VCT_ShowToastMsg, failed);
                return;
            }
            const QString candidate =
                glim_web::savePdfToDownloads(data, self->context() ? self->context()->path() : QString());
            if (candidate.isEmpty()) {
                emit self->sigCommand(VCT_ShowToastMsg, failed);
                return;
            }
            qCDebug(lcWeb) << "saved as pdf:" << candidate;
            const double r = self->context() ? self->context()->devicePixelRatio() : 1.0;
            const QString shown = QFontMetrics(self->font()).elidedText(candidate, Qt::ElideMiddle, int(300 * r));
            emit self->sigCommand(VCT_ShowToastMsg, tr("Successfully saved as PDF") + QStringLiteral("\n") + shown);
        },
        layout, QPageRanges());
}

bool HtmlViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_webView && event->type() == QEvent::ChildAdded) {
        // The view's input widget arrives with the first render.
        if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    } else if (watched != m_webView && watched != m_watchedWindow && event->type() == QEvent::MouseButtonDblClick) {
        // The view's own input is the real double-click; the page's report over the channel only repeats it and
        // then finds the gate already used.
        m_lastDoubleClick.start();
        QMetaObject::invokeMethod(this, &HtmlViewer::onWebDoubleClicked, Qt::QueuedConnection);
    } else if (watched == m_watchedWindow && window() == m_watchedWindow &&
               (event->type() == QEvent::Move || event->type() == QEvent::WindowStateChange)) {
        placeFindBar();
    }
    return ViewerBase::eventFilter(watched, event);
}

void HtmlViewer::resizeEvent(QResizeEvent* event)
{
    ViewerBase::resizeEvent(event);
    placeFindBar();
    if (m_findBar && m_findBar->isVisible())
        m_findBar->raise();
}

void HtmlViewer::showEvent(QShowEvent* event)
{
    ViewerBase::showEvent(event);
    QWidget* top = window();
    if (top && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
}

void HtmlViewer::hideEvent(QHideEvent* event)
{
    ViewerBase::hideEvent(event);
    if (m_findBar)
        m_findBar->hide();
}
