/*
 * Takes a resolved path to a shown viewer. load() records the paths, picks a type at once or after
 * a content read on a pool thread, puts the new viewer into the window's page stack and attaches
 * its context; the viewer's own report later leads to onLoaded or onLoadFailed. A ticket counter
 * lets late content answers be recognised and dropped, a timer decides when the loading page
 * covers the old viewer, and the host says which viewer is current. Switches to another path or
 * type go through the same create-and-attach steps.
 */
#include "windows/viewerloader.h"

#include "framework/resolvers/resolvedpath.h"
#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "framework/viewerselector.h"
#include "framework/viewevent.h"
#include "uikit/widgets/loadingwnd.h"
#include "utilities/errorlog.h"
#include "utilities/invokedlist.h"
#include "utilities/previewautoreloader.h"
#include "utilities/remarks/remarkhelper.h"
#include "utilities/utilitiesprj.h"
#include "viewers/unknown/unknownviewer.h"
#include "windows/controlbar.h"
#include "windows/filehashrequest.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwndbars.h"
#include "windows/mainwndpresentation.h"
#include "windows/titlebaractions.h"
#include "windows/viewerchoice.h"
#include "windows/viewerhost.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMimeType>
#include <QPointer>
#include <QStackedWidget>
#include <QThreadPool>

#include <utility>

namespace {
// A window that paints no frame (hidden, minimised) reads the properties after this.
constexpr int kDeferredPropertiesFallbackMs = 3000;
} // namespace

ViewerLoader::ViewerLoader(MainWnd& wnd, WndOptions* options) : m_wnd(wnd), m_options(options) {}

ViewerLoader::~ViewerLoader() = default;

// One list for the whole program, made on first use and shared by every loader; the loader adds to
// it and clears it only for the main window.
InvokedList& ViewerLoader::history()
{
    static InvokedList list;
    return list;
}

// Must run once per loader, since each call adds another connection to the reload signal.
void ViewerLoader::init()
{
    bool ok = false;
    const int delay = SettingsHelper::instance()->getIni("loading_delay_ms", 200).toInt(&ok);
    qCDebug(lcWnd) << "[wnd]"
                   << "loading_delay_ms" << delay;
    // A setting that is not a number becomes 0 and so means no delay.
    setLoadingDelay(ok ? delay : 0);

    m_wnd.m_auto_reloader->setEnabled(m_options->isMainOrReceiverWnd() &&
                                      SettingsHelper::instance()->getIni("Others/preview_auto_reload", false).toBool());
    QObject::connect(m_wnd.m_auto_reloader, &PreviewAutoReloader::sigReloadRequested, &m_wnd, [this] {
        if (m_options->isMainOrReceiverWnd() && !m_options->path().isEmpty())
            m_wnd.reload();
    });
}

// Below 200 ms the interval becomes 0, which load() reads as "show the loading page at once". From
// 200 on, the viewer of the previous file stays up for that time, so a quick load replaces it
// without the loading page in between. A value of 150 gives 0, while 300 waits 300 ms.
void ViewerLoader::setLoadingDelay(int ms)
{
    if (ms < 200) {
        m_timer_loading_wnd.setInterval(0);
        qCDebug(lcWnd) << "[wnd]"
                       << "error val => no delay" << m_timer_loading_wnd.interval();
        return;
    }
    m_timer_loading_wnd.setInterval(ms);
    m_timer_loading_wnd.setSingleShot(true);
    QObject::connect(&m_timer_loading_wnd, &QTimer::timeout, &m_wnd, [this] { showLoadingWndDelayed(); });
}

// Dropping the choice also outdates a content read still running on the pool. A cleanup still owed
// for temporary files is not run here; releaseResolved or the next prepare2load sees to it.
void ViewerLoader::clear()
{
    dropPendingChoice();
    m_timer_loading_wnd.stop();
    if (m_options->isMainWnd())
        history().clear();
    m_loadFailureToast.clear();
    m_shownRequest = {};
}

void ViewerLoader::stopAutoReload()
{
    m_wnd.m_auto_reloader->stop();
}

// Takes down what belongs to the previous file. load() calls it before it stores the new path,
// request and cleanup, so the members still describe the old file here.
void ViewerLoader::prepare2load(bool showNow)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "prepare2load" << showNow;
    m_wnd.m_bars->stop();
    m_options->setViewer(nullptr);
    m_wnd.m_hash->stop();
    if (m_release_resolved) {
        std::function<void()> cleanup = std::move(m_release_resolved);
        // A moved-from std::function is left in an unspecified state, so the member is emptied by
        // hand; its being empty is what tells that no cleanup is owed.
        m_release_resolved = nullptr;
        // Temporary files stay until the viewer that shows them is gone.
        if (ViewerBase* shown = m_wnd.m_host->viewer())
            QObject::connect(shown, &QObject::destroyed, &m_wnd, [cleanup] { cleanup(); });
        else
            cleanup();
    }
    m_wnd.m_ctrl_bar->clearPendingControls();
    m_wnd.m_inspector->hideAndClear();
    m_wnd.updateRemarkMark(0);
    // Deletes the old viewers, which fires the destroyed connection made above; the cleanup
    // therefore has to be hooked up before this point.
    if (showNow)
        showLoadingWnd();
    m_timer_loading_wnd.start();
    qCDebug(lcWnd) << "[wnd]"
                   << "m_timer_loading_wnd started" << m_timer_loading_wnd.interval();
}

// Starts a load from scratch. The record is taken by value because its cleanup passes to the
// loader.
void ViewerLoader::load(ResolvedPath resolved)
{
    dropPendingChoice();
    m_loadFailureToast.clear();
    stopAutoReload();
    const QString path = resolved.localFilePath;
    const QFileInfo fi(path);
    // An empty path means that there is no earlier file to keep on screen, so the loading page
    // comes up at once instead of after the delay. reload() empties the path before calling here
    // and gets the same treatment.
    const bool is_new_display = m_options->path().isEmpty();
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "--- begin"
                   << "is_new_display" << is_new_display << path << m_options->path();
    emit m_wnd.sig2ExBe4Load();
    prepare2load(m_timer_loading_wnd.interval() == 0 ? true : is_new_display);
    // Must follow prepare2load, which deals with the cleanup held for the previous file. Assigned
    // earlier, the new file's temporary files would be the ones released.
    m_release_resolved = std::move(resolved.cleanup);
    resolved.cleanup = nullptr;
    // forLoad only ever sets this flag to true, so the previous file's value has to be cleared
    // here.
    m_options->setOnCloud(false);
    // A record made by a caller that passed no parsed request: this is where its text enters.
    if (resolved.request.previewPath.isEmpty())
        resolved.request = makePathRequest(resolved.requestText);
    m_shownRequest = resolved.request;
    WndOptions::Paths paths;
    paths.path = path;
    paths.requestedPath = m_shownRequest.previewPath;
    // The container came from the request, whose drive was mapped where it entered.
    paths.containerPath =
        resolved.containerPath.isEmpty() ? QString() : QFileInfo(resolved.containerPath).absoluteFilePath();
    paths.suffix = fi.suffix().toLower();
    paths.viewerType = QString();
    // The viewer type stays empty until loadChosen fills it in, which may be only after the
    // content has been read.
    m_options->setPaths(paths);
    m_options->setMinViewerSize(m_wnd.calcMinViewerSize());

    const QVariantMap extra = resolved.hasResolver() ? resolved.contextProperties : QVariantMap();
    // The program's first load may find the content type already read at its start; any load ends that offer.
    const std::optional<QMimeType> early = ViewerSelector::takeEarlySniff(fi.absoluteFilePath());
    if (early)
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "content type read at start" << early->name();
    // Given a content type, forLoad always returns a type, so the pool read happens only for loads
    // without an early one.
    if (const std::optional<QString> type = ViewerChoice::forLoad(fi, *m_options, early ? &*early : nullptr))
        loadChosen(fi, *type, extra);
    else
        chooseFromContent(fi, extra);
}

void ViewerLoader::chooseFromContent(const QFileInfo& fi, const QVariantMap& extra)
{
    // The type rests on the file's start, and the file may be on a hung mount: it is read on a pool thread while the
    // loading page stands as for any load. The viewer the window showed is no longer the load's, so what it still
    // says is not heard.
    const quint64 ticket = m_loadTicket;
    // The ticket is the value load() got when it bumped the counter. A later load, switch or clear
    // bumps it again and so outdates this choice.
    m_pendingChoice = PendingChoice{ticket, fi, extra};
    m_wnd.m_host->clear();
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "type waits on the content" << ticket;
    const QPointer<MainWnd> wnd(&m_wnd);
    const QString path = fi.absoluteFilePath();
    // The job takes copies and does not look at the window: the weak pointer is only passed along
    // and tested after the return to the application's thread.
    QThreadPool::globalInstance()->start([wnd, ticket, path] {
        const QMimeType content = ViewerSelector::sniffContent(path);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The application object receives the call because the window may be gone when the read
        // ends. The lambda is queued to the application's thread, where testing the pointer and
        // using the window cannot race with its destruction.
        QMetaObject::invokeMethod(app, [wnd, ticket, content] {
            if (wnd)
                wnd->m_loader->onContentSniffed(ticket, content);
        });
    });
}

void ViewerLoader::onContentSniffed(quint64 ticket, const QMimeType& content)
{
    // If load A holds ticket 5 and load B then bumps the counter to 6, A's answer arrives with 5
    // and is dropped, whether B is itself waiting on content or has already made its viewer.
    if (!m_pendingChoice || m_pendingChoice->ticket != ticket) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "stale content type dropped" << ticket << m_loadTicket;
        return;
    }
    // Taken out and reset before the viewer is made, because getCurrentViewer returns null for as
    // long as a choice is pending.
    const PendingChoice pending = std::move(*m_pendingChoice);
    m_pendingChoice.reset();
    // With the content type given forLoad does not come back empty; the fallback only unwraps the
    // optional.
    const QString type = ViewerChoice::forLoad(pending.file, *m_options, &content).value_or(QStringLiteral("Unknown"));
    loadChosen(pending.file, type, pending.extra);
}

// A read already running on the pool is not stopped. Bumping the ticket makes its answer count for
// nothing when it arrives.
void ViewerLoader::dropPendingChoice()
{
    ++m_loadTicket;
    m_pendingChoice.reset();
}

// The second half of load(), reached straight from it or from onContentSniffed. The options must
// be filled in before createViewerContext, which builds the context from them.
void ViewerLoader::loadChosen(const QFileInfo& fi, const QString& type, const QVariantMap& extra)
{
    m_options->setViewerType(type);
    // A blocked cloud file gets no hash request. For other files the request is set up here and
    // let go at the end of onLoaded.
    if (m_options->isOnCloud()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "is_on_cloud";
        m_wnd.m_hash->dropPending();
    } else {
        m_wnd.m_hash->defer(fi);
    }

    ViewerBase* viewer = createViewerWnd(type);
    // The page that was really made decides, not the type asked for: createViewerWnd falls back to
    // the property page when no instance of the type can be created.
    m_wnd.m_presentation->update(qobject_cast<UnknownViewer*>(viewer) ? QStringLiteral("Unknown") : type);
    m_options->setMaxViewerSize(m_wnd.calcMaxViewerSize());
    // getCurrentViewer matches pages to the options' path by this property, so it has to hold
    // exactly the stored path.
    viewer->setProperty("_original_path", m_options->path());
    ViewerContext* context = createViewerContext(viewer, extra);
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "viewer version" << context->property(QStringLiteral("plugin_version"));
    attachToViewer(viewer, context);
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "--- end" << m_options->path();
}

void ViewerLoader::attachToViewer(ViewerBase* viewer, ViewerContext* context)
{
    // Ties the context's lifetime to the viewer's. It is connected before the context is handed
    // over, so the context is released even if the viewer goes while being attached.
    QObject::connect(viewer, &QObject::destroyed, &m_wnd, [context] { delete context; });
    attachViewerContext(viewer, m_wnd.m_ctrl_bar->createContainer4Viewer(viewer), context);
}

// Does not return null, and the callers rely on that: a type without an instance gets the property
// page. The viewer is made without a parent, and the page stack takes ownership of it in
// addWidget.
ViewerBase* ViewerLoader::createViewerWnd(const QString& type)
{
    ViewerBase* viewer = nullptr;
    if (type != QLatin1String("Unknown"))
        viewer = ViewerManager::createInstanceByName(type, nullptr);
    if (!viewer) {
        auto* page = new UnknownViewer(nullptr);
        page->bindController(m_wnd.m_inspector);
        viewer = page;
    }
    // Taken now because destroyed is emitted from the QObject destructor, when the viewer part of
    // the object is already gone.
    const QString text = ptrToString(viewer);
    QObject::connect(viewer, &QObject::destroyed, &m_wnd, [text] { qCDebug(lcWnd) << "[wnd]" << text << "destroyed"; });
    const int index = m_wnd.m_stacked_wnd->addWidget(viewer);
    qCDebug(lcWnd) << "[wnd]"
                   << "createViewerWnd: index" << index << viewer;
    QObject::connect(viewer, &ViewerBase::sigCommand, &m_wnd, &MainWnd::onViewerCommand);
    // The viewer is also the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(&m_wnd, &MainWnd::sigSeparateWnd, viewer, [viewer] {
        ViewEvent e(ViewEvent::CT_BeforeSeparate, QVariant());
        QCoreApplication::sendEvent(viewer, &e);
    });
    // From here on commands of the previous viewer are stale. It is set before the callers attach
    // the context, so a viewer that reports while being attached already counts as the current
    // one.
    m_wnd.m_host->startLoad(viewer);
    m_options->setViewer(viewer);
    return viewer;
}

// Lists the viewer pages in stack order. The loading page lives in the same stack and is left out,
// so callers that delete what they get do not touch it.
QList<ViewerBase*> ViewerLoader::getAllViewers() const
{
    QList<ViewerBase*> viewers;
    for (int i = 0; i < m_wnd.m_stacked_wnd->count(); ++i) {
        QWidget* page = m_wnd.m_stacked_wnd->widget(i);
        if (page == m_wnd.m_loading_wnd)
            continue;
        if (auto* v = dynamic_cast<ViewerBase*>(page))
            viewers << v;
        else
            GLIM_ERROR(lcWnd) << page;
    }
    return viewers;
}

// Removes every viewer page except `keep`; null removes them all. The pages are first taken out of
// the stack and deleted in a second pass, so no destructor runs while a doomed viewer is still a
// page.
void ViewerLoader::delViewerWnd(ViewerBase* keep)
{
    QList<ViewerBase*> doomed;
    for (ViewerBase* v : getAllViewers()) {
        if (v == keep)
            continue;
        // A viewer whose deletion is put off below would otherwise still receive a pending event
        // such as CT_PostLoaded.
        QCoreApplication::removePostedEvents(v, ViewEvent::kType);
        m_wnd.m_stacked_wnd->removeWidget(v);
        doomed << v;
    }
    for (ViewerBase* v : std::as_const(doomed)) {
        if (m_emitting.contains(v)) {
            // The window runs inside this viewer's own signal, and the viewer goes on after it returns: it goes once
            // the event loop has it back. What it says meanwhile is not heard.
            qCDebug(lcWnd) << "[wnd]"
                           << "delViewerWnd after its signal" << v;
            QObject::disconnect(v, &ViewerBase::sigCommand, &m_wnd, &MainWnd::onViewerCommand);
            v->hide();
            v->deleteLater();
            continue;
        }
        qCDebug(lcWnd) << "[wnd]"
                       << ">>> delViewerWnd" << v;
        delete v;
        qCDebug(lcWnd) << "[wnd]"
                       << "<<< delViewerWnd";
    }
    m_wnd.hideToast();
}

// Emissions can nest when a viewer emits again while its command is handled, so the list may hold
// a viewer more than once. Each leaveEmission takes off one entry: entered twice and left once,
// the viewer still counts as emitting.
void ViewerLoader::enterEmission(const ViewerBase* viewer)
{
    m_emitting.append(viewer);
}

void ViewerLoader::leaveEmission(const ViewerBase* viewer)
{
    m_emitting.removeOne(viewer);
}

void ViewerLoader::closeDllViewer(const std::function<bool(ViewerBase*)>& predicate)
{
    for (ViewerBase* v : getAllViewers()) {
        if (!predicate(v))
            continue;
        qCDebug(lcWnd) << "[wnd]"
                       << ">> closeDllViewer" << v;
        // The host forgets the viewer before it is deleted, so a command sent during its
        // destruction is already stale.
        if (m_wnd.m_host->viewer() == v)
            m_wnd.m_host->clear();
        QCoreApplication::removePostedEvents(v, ViewEvent::kType);
        m_wnd.m_stacked_wnd->removeWidget(v);
        delete v;
        qCDebug(lcWnd) << "[wnd]"
                       << "<< closeDllViewer";
    }
    m_wnd.hideToast();
}

// Tries the host's viewer, then any page made for the options' path, and last the page added most
// recently. The path test keeps out the viewer of the previous file once load() has stored a new
// path. Null means no path, a type still being read, or no viewer page.
ViewerBase* ViewerLoader::getCurrentViewer() const
{
    const QString path = m_options->path();
    // While the type is being read no viewer is the load's: the loading page covers them all.
    if (path.isEmpty() || m_pendingChoice)
        return nullptr;
    if (ViewerBase* current = m_wnd.m_host->viewer(); current && current->property("_original_path").toString() == path)
        return current;
    const QList<ViewerBase*> viewers = getAllViewers();
    if (viewers.isEmpty()) {
        GLIM_ERROR(lcWnd) << "no viewer page";
        return nullptr;
    }
    for (ViewerBase* v : viewers)
        if (v->property("_original_path").toString() == path)
            return v;
    GLIM_ERROR(lcWnd) << viewers << viewers.last()->property("_original_path").toString();
    return viewers.last();
}

void ViewerLoader::showLoadingWnd()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "showLoadingWnd";
    m_timer_loading_wnd.stop();
    m_wnd.m_bars->reset();
    m_wnd.m_loading_wnd->stop();
    m_wnd.m_stacked_wnd->setCurrentWidget(m_wnd.m_loading_wnd);
    m_wnd.m_loading_wnd->start();
    // Follows the switch to the loading page; removing the shown page first would make the stack
    // bring up a neighbouring viewer.
    delViewerWnd(nullptr);
    m_wnd.update();
}

// The timer's variant: by now the new viewer may be loading behind the page, so it is kept and
// only the others go. While the type still waits on the content, getCurrentViewer gives null and
// every viewer goes.
void ViewerLoader::showLoadingWndDelayed()
{
    ViewerBase* current = getCurrentViewer();
    qCDebug(lcWnd) << "[wnd]"
                   << "showLoadingWndDelayed" << current;
    m_wnd.m_bars->reset();
    m_wnd.m_loading_wnd->stop();
    m_wnd.m_stacked_wnd->setCurrentWidget(m_wnd.m_loading_wnd);
    m_wnd.m_loading_wnd->start();
    delViewerWnd(current);
}

void ViewerLoader::onLoaded()
{
    // Held weakly because slots and steps run below may delete the viewer.
    const QPointer<ViewerBase> viewer = m_wnd.m_host->viewer();
    if (!viewer) {
        GLIM_ERROR(lcWnd);
        return;
    }
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "onLoaded begin";
    // The load finished within the delay. Left running, the timer would put the loading page over
    // a viewer that is already shown.
    if (m_timer_loading_wnd.isActive()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "remainingTime" << m_timer_loading_wnd.remainingTime();
        m_timer_loading_wnd.stop();
    }
    // After a quick load this is where the previous file's viewer goes, having stayed on screen
    // until now.
    delViewerWnd(viewer);
    m_wnd.m_loading_wnd->stop();
    bool known = false;
    // The steps run in order and before finishLoad returns, which is why they may capture the
    // local `known` by reference. The second step sets it and the later ones read it, so that step
    // must stay ahead of them.
    const bool shown = m_wnd.m_host->finishLoad({
        {"during afterLoaded", [this] { emit m_wnd.sig2ExAfterLoaded(); }},
        {"while switching stacked widget",
         [this, viewer, &known] {
             // The bars' buttons are set and the bars placed while they are still hidden: each bar then shows, and
             // is laid out, once with what it holds, and a visible window asks the X server where the pointer is
             // once per widget shown, not once per button.
             known = viewer->getViewerName() != QLatin1String("Unknown");
             m_wnd.m_btn_info->setVisible(known);
             m_wnd.m_bars->refresh();
             if (m_wnd.isChromeConstant()) {
                 m_wnd.m_bars->place();
                 m_wnd.m_bars->show();
             }
             m_wnd.m_stacked_wnd->setCurrentWidget(viewer);
         }},
        {"while updating title/control visibility",
         [this, viewer, &known] {
             m_wnd.updateRemarkMark(0);
             // The property page of an unknown file is the viewer itself; an open property window wants them too.
             if (known && !m_wnd.m_inspector->isPropertyButtonChecked())
                 m_wnd.m_inspector->deferLoad(&m_wnd, kDeferredPropertiesFallbackMs);
             else
                 m_wnd.m_inspector->asyncLoad();
             if (known)
                 if (RemarkHelper* r = RemarkHelper::instance())
                     r->probe(m_options->path());
             // Put off to the next turn of the event loop, with the viewer as context object, so
             // it does not happen if the viewer goes first.
             QTimer::singleShot(0, viewer, [viewer] {
                 if (viewer)
                     viewer->appendProperties();
             });
             m_wnd.m_inspector->appendFileProperty4Viewer(
                 m_options->path(),
                 {{MainWnd::tr("Name"),
                   ViewerManager::getDisplayName(viewer->getViewerName(), QFileInfo(m_options->path()))}});
             // The property page that replaces a failed viewer keeps the reason the toast gave for a moment.
             if (!known && !m_loadFailureToast.isEmpty())
                 m_wnd.m_inspector->appendFileProperty4Viewer(m_options->path(),
                                                              {{MainWnd::tr("Not shown"), m_loadFailureToast}});
             m_wnd.m_bars->apply();
         }},
        {"before post loaded event",
         [this, &known] {
             m_wnd.m_titleActions->updateTitleText();
             m_wnd.update();
             if (m_options->isMainWnd())
                 history().add(m_options->path());
             // Remembered only after a successful load and not for the property page, so a viewer
             // that failed does not become the one forLoad prefers next time.
             if (known && m_options->isMainWnd() && ViewerSelector::isMultiViewerExt(m_options->suffix()))
                 ViewerSelector::setLastViewer4Ext(m_options->suffix(), m_options->viewerType());
             if (known && m_wnd.m_inspector->isPropertyButtonChecked())
                 m_wnd.m_btn_info->animateClick();
             // Sets the reloader to the file now shown before resume() lifts the pause that
             // reload() put on it.
             updateAutoReload();
             m_wnd.m_auto_reloader->resume();
             qCDebug(lcWnd) << "[wnd]"
                            << "[load]"
                            << "onLoaded end";
             // The exchange empties the text, so this must stay behind the step above that adds it
             // to the property page. The reason is then shown once.
             if (!m_loadFailureToast.isEmpty())
                 m_wnd.showToast(std::exchange(m_loadFailureToast, QString()));
         }},
    });
    if (shown) {
        // The steps above changed what the window holds (its page, its bars, its title) after the window was asked to
        // show; their layouts run now, or the first frame would draw the old ones, moved a frame later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Posted rather than sent, so the viewer handles it from the event loop; if the viewer is
        // replaced before that, delViewerWnd removes the event.
        QCoreApplication::postEvent(viewer.data(), new ViewEvent(ViewEvent::CT_PostLoaded, QVariant()));
        // The hash and the deferred properties have waited since earlier in the load and are let
        // go only once the viewer is shown.
        m_wnd.m_hash->releaseAfterPostLoad();
        m_wnd.m_inspector->releaseDeferredLoad();
    }
}

// A refusal for size goes straight to the property page without trying the other candidates.
// Otherwise the tries walk down the list: with candidates A and B, A's failure leads to B, and B's
// failure leaves none and ends at "Unknown".
void ViewerLoader::onLoadFailed(bool refusedForSize)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "onLoadFailed" << m_options->viewerType() << (refusedForSize ? "refused for its size" : "");
    const QString next = refusedForSize ? QStringLiteral("Unknown") : ViewerChoice::afterFailure(*m_options);
    // Stored before the switch, so that afterFailure can go on from this type if it fails too.
    // "Unknown" is left to loadViewerWithNewType, which sets it itself.
    if (next != QLatin1String("Unknown"))
        m_options->setViewerType(next);
    loadViewerWithNewType(next, {}, MainWnd::PreviewPolicyUpdate::Update);
}

// Switches the window to another path without going through load(): no content detection takes
// place and no new cleanup is taken over.
void ViewerLoader::loadViewerWithNewPath(const QString& path)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "loadViewerWithNewPath" << path;
    stopAutoReload();
    const QFileInfo fi(path);
    // Checked before the loading page goes up, so for a missing file the viewer on screen stays in
    // place.
    if (!fi.exists()) {
        GLIM_ERROR(lcWnd) << "file not exist" << path;
        return;
    }
    dropPendingChoice();
    const QString absolute = fi.absoluteFilePath();
    const bool changed = absolute != m_options->path();
    emit m_wnd.sig2ExBe4Load();
    m_wnd.m_bars->stop();
    showLoadingWnd();
    const QString suffix = fi.suffix().toLower();
    const QString type = ViewerChoice::forNewPath(fi);
    // For the same path the original request is kept, so a later reload still goes by what was
    // first asked for.
    if (changed)
        m_shownRequest = makeFileRequest(absolute);
    const WndOptions::Paths paths{absolute, changed ? m_shownRequest.previewPath : m_options->requestedPath(),
                                  m_options->containerPath(), suffix, type};
    m_options->setPaths(paths);
    ViewerBase* viewer = createViewerWnd(type);
    m_wnd.m_presentation->update(qobject_cast<UnknownViewer*>(viewer) ? QStringLiteral("Unknown") : type);
    m_options->setMaxViewerSize(m_wnd.calcMaxViewerSize());
    m_options->setMinViewerSize(m_wnd.calcMinViewerSize());
    viewer->setProperty("_original_path", m_options->path());
    attachToViewer(viewer, createViewerContext(viewer));
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "--- end" << m_options->path() << "===>" << absolute;
}

// Keeps the path and swaps only the viewer, either at a viewer's request or as the fallback after
// a failure.
void ViewerLoader::loadViewerWithNewType(const QString& type, const QVariantMap& parameters,
                                         MainWnd::PreviewPolicyUpdate policy)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "loadViewerWithNewType" << m_options->viewerType() << "=>" << type;
    dropPendingChoice();
    stopAutoReload();
    emit m_wnd.sig2ExBe4Load();
    m_wnd.m_bars->stop();
    showLoadingWnd();
    // A type no viewer is registered for becomes the property page. When the options already say
    // "Unknown" the type is taken as given, and createViewerWnd still falls back if no instance
    // can be made.
    if (m_options->viewerType() != QLatin1String("Unknown") && !ViewerManager::hasViewer(type)) {
        if (type != QLatin1String("Unknown"))
            GLIM_ERROR(lcWnd) << "no viewer for" << type;
        m_options->setViewerType(QStringLiteral("Unknown"));
    } else {
        m_options->setViewerType(type);
    }
    ViewerBase* viewer = createViewerWnd(m_options->viewerType());
    if (policy == MainWnd::PreviewPolicyUpdate::Update)
        m_wnd.m_presentation->update(qobject_cast<UnknownViewer*>(viewer) ? QStringLiteral("Unknown")
                                                                          : m_options->viewerType());
    m_options->setMaxViewerSize(m_wnd.calcMaxViewerSize());
    viewer->setProperty("_original_path", m_options->path());
    QVariantMap extra;
    // The parameters go in as one nested value, so their keys cannot overwrite the context's own
    // properties.
    if (!parameters.isEmpty())
        extra.insert(QStringLiteral("viewer_context"), parameters);
    attachToViewer(viewer, createViewerContext(viewer, extra));
}

// Returns false when there is no viewer to reload, and true once a reload has been started here or
// asked for by signal.
bool ViewerLoader::reload()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[load]"
                   << "reload";
    if (!m_wnd.isShowingViewer())
        return false;
    // Lifted again in the last step of onLoaded.
    m_wnd.m_auto_reloader->pause();
    // With both a container and a requested path the shown file may be a product of resolving, so
    // the requested path is sent out to be loaded again. Otherwise the record is rebuilt here from
    // the stored paths.
    if (m_options->containerPath().isEmpty() || m_options->requestedPath().isEmpty()) {
        const QString old = m_options->path();
        ResolvedPath r;
        r.requestText = m_options->requestedPath().isEmpty() ? old : m_options->requestedPath();
        r.request = m_options->requestedPath().isEmpty() ? makeFileRequest(old) : m_shownRequest;
        r.localFilePath = QFileInfo(old).absoluteFilePath();
        r.containerPath = m_options->containerPath();
        // Makes load() treat this as a new display and bring up the loading page at once; the path
        // itself lives on in `old` and in the record.
        m_options->setPath(QString());
        load(std::move(r));
    } else {
        emit m_wnd.sig2ExLoadPath(m_options->requestedPath());
    }
    return true;
}

// For a plain local path: the record has no container and no cleanup, so nothing is owed when the
// file is replaced.
void ViewerLoader::loadPath(const QString& path)
{
    ResolvedPath r;
    r.requestText = path;
    r.request = makeFileRequest(path);
    r.localFilePath = QFileInfo(path).absoluteFilePath();
    load(std::move(r));
}

// Looks the setting up again at the end of each load, besides the first time in init(), and turns
// the watch to the file now shown.
void ViewerLoader::updateAutoReload()
{
    m_wnd.m_auto_reloader->setEnabled(m_options->isMainOrReceiverWnd() &&
                                      SettingsHelper::instance()->getIni("Others/preview_auto_reload", false).toBool());
    if (!m_wnd.shownFileExists())
        stopAutoReload();
    m_wnd.m_auto_reloader->watchFile(m_options->path());
}

// Runs the owed cleanup at once instead of waiting for the viewer to go as prepare2load does, so
// it must be called only when the temporary files are no longer needed.
void ViewerLoader::releaseResolved()
{
    if (!m_release_resolved)
        return;
    // Emptied before the call, so that a second release during the cleanup finds nothing to run.
    std::function<void()> cleanup = std::move(m_release_resolved);
    m_release_resolved = nullptr;
    cleanup();
}

ViewerContext* ViewerLoader::createViewerContext(ViewerBase* viewer, const QVariantMap& extra)
{
    // The context's properties are fixed when it is made: the record's own, the plug-in description of the viewer,
    // then what the caller adds (the resolution's context properties, a switch's parameters).
    ViewerContext* context = m_options->toViewerContext();
    for (const char* key : {"plugin_meta", "plugin_version", "plugin_cmd"}) {
        const QVariant v = viewer->property(key);
        if (v.isValid()) {
            // The value moves over from the viewer: setting an invalid QVariant on the next line
            // removes the dynamic property there.
            context->setProperty(QString::fromLatin1(key), v);
            viewer->setProperty(key, QVariant());
        }
    }
    // Comes last, so for a key set above the caller's value is the later one. The caller must then
    // pass the context to attachToViewer, which arranges its deletion.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        context->setProperty(it.key(), it.value());
    return context;
}
