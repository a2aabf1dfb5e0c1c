#include "viewers/web/htmldoubleclick.h"

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "utilities/errorlog.h"
#include "viewers/web/htmlviewer.h"
#include "viewers/web/webbridges.h"
#include "viewers/web/weblog.h"

#include <QChildEvent>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

// How long after a real double-click a page's report of it is honoured.
constexpr qint64 kDoubleClickWindowMs = 1500;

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

HtmlDoubleClick::HtmlDoubleClick(HtmlViewer* viewer) : QObject(viewer), m_viewer(viewer) {}

bool HtmlDoubleClick::doubleClickOpeningAllowed() const
{
    return SettingsHelper::instance()->getIni("open_with_default").toBool() &&
           !SettingsHelper::instance()->isReadOnly();
}

void HtmlDoubleClick::watchView(QWebEngineView* view)
{
    m_webView = view;
    view->installEventFilter(this);
}

void HtmlDoubleClick::watchInput()
{
    if (m_webView && m_webView->focusProxy() && m_watchedInput != m_webView->focusProxy()) {
        m_watchedInput = m_webView->focusProxy();
        m_watchedInput->installEventFilter(this);
    }
}

void HtmlDoubleClick::listen(QWebEnginePage* page)
{
    if (!doubleClickOpeningAllowed())
        return;
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!client.open(QIODevice::ReadOnly)) {
        GLIM_ERROR(lcWeb) << "HtmlViewer::initPageConnections";
        return;
    }
    // An HTML preview runs no page script, so the listener lives in the application's own world where the page
    // cannot reach the channel; the Markdown page shares its world with the "content" object.
    const quint32 world = m_viewer->isMarkdown() ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
    QWebChannel* channel = page->webChannel();
    if (!channel)
        channel = new QWebChannel(m_viewer);
    channel->registerObject(QStringLiteral("glim"), new HtmlViewerDblClickBridge(m_viewer));
    page->setWebChannel(channel, world);

    const QString clientSource = QString::fromUtf8(client.readAll());
    for (const QString& source : {clientSource, QString::fromUtf8(kDblClickScript)}) {
        QWebEngineScript script;
        script.setSourceCode(source);
        script.setWorldId(world);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // Sub-frames never reach the viewer.
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
    }
}

void HtmlDoubleClick::onWebDoubleClicked()
{
    if (!doubleClickOpeningAllowed())
        return;
    // Only a double-click the user made on the view counts, and each counts once.
    if (!m_lastDoubleClick.isValid() || m_lastDoubleClick.elapsed() > kDoubleClickWindowMs) {
        qCDebug(lcWeb) << "double-click report without a real double-click ignored";
        return;
    }
    m_lastDoubleClick.invalidate();
    emit m_viewer->sigCommand(VCT_OpenByDefaultSoftware, m_viewer->context() ? m_viewer->context()->path() : QString());
}

bool HtmlDoubleClick::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_webView && event->type() == QEvent::ChildAdded) {
        // The view's input widget arrives with the first render.
        if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    } else if (watched != m_webView && event->type() == QEvent::MouseButtonDblClick) {
        // The view's own input is the real double-click; the page's report over the channel only repeats it and
        // then finds the gate already used.
        m_lastDoubleClick.start();
        QMetaObject::invokeMethod(this, &HtmlDoubleClick::onWebDoubleClicked, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
