/*
 * Routes each command a viewer emits to the part of the window that carries it out. run() makes
 * sure the sender is a viewer, marks it as emitting while the handler runs, and then switches on
 * the command number. Requests that leave the viewer in place act at once, while requested
 * switches go through ViewerHost::runDeferred and so happen after the signal has returned. Load
 * reports go to onStateChange, which passes them to the loader only when they come from the
 * current viewer.
 */
#include "windows/viewercommandtable.h"

#include "framework/viewerbase.h"
#include "utilities/errorlog.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/mainwnd.h"
#include "windows/viewerhost.h"
#include "windows/viewerloader.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QDebug>
#include <QScopeGuard>

ViewerCommandTable::ViewerCommandTable(MainWnd& wnd, WndOptions* options) : m_wnd(wnd), m_options(options) {}

void ViewerCommandTable::run(QObject* s, int command, const QVariant& data)
{
    auto* viewer = qobject_cast<ViewerBase*>(s);
    // qobject_cast compares meta-objects by address, so it can fail for a viewer from a plug-in
    // that carries its own copy of the ViewerBase meta-object. inherits() compares class names and
    // still matches.
    if (!viewer && s && s->inherits("ViewerBase")) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[load]"
                       << "qobject_cast failed, using inherits() fallback " << s->metaObject()->className();
        viewer = static_cast<ViewerBase*>(s);
    }
    if (!viewer) {
        GLIM_ERROR(lcWnd) << "reject signal from non-ViewerBase sender";
        return;
    }
    // Whatever the command leads to, the viewer is not deleted before its signal returns.
    m_wnd.m_loader->enterEmission(viewer);
    // Runs on every way out of the switch. The command may destroy the window, hence the QPointer;
    // the viewer pointer is only a key for the list and is not dereferenced.
    const auto leave = qScopeGuard([wnd = QPointer<MainWnd>(&m_wnd), viewer] {
        if (wnd)
            wnd->m_loader->leaveEmission(viewer);
    });
    qCDebug(lcWnd) << "[wnd]"
                   << "onViewCommand" << viewCommandName(command) << viewer
                   << (command == VCT_AppendProperty ? QVariant(QString()) : data) << m_wnd.getCurrentViewer();
    switch (command) {
    case VCT_StateChange:
        onStateChange(viewer, data);
        break;
    case VCT_OpenByDefaultSoftware:
        if (!m_wnd.m_host->isStale("open-by-default signal", viewer))
            m_wnd.openWithDefaultApp(data.toString());
        break;
    case VCT_RevealInExplorer:
        if (!m_wnd.m_host->isStale("reveal signal", viewer))
            m_wnd.revealInExplorer(data.toString());
        break;
    case VCT_AppendProperty:
        // The rows are filed under the options' current path, so without the stale check a
        // replaced viewer's rows would land on the new file.
        if (!m_wnd.m_host->isStale("property signal", viewer))
            m_wnd.m_inspector->appendFileProperty4Viewer(m_options->path(), data.value<inspector::Rows>());
        break;
    case VCT_WiggleWindow:
        if (!m_wnd.m_host->isStale("wiggle signal", viewer))
            emit m_wnd.sig2ExWaggleWnd();
        break;
    case VCT_ResizeWindow:
        if (!m_wnd.m_host->isStale("resize signal", viewer))
            emit m_wnd.sig2ExResizeWnd(data.toSize(), true);
        break;
    case VCT_HideWindow:
        if (!m_wnd.m_host->isStale("hide-window signal", viewer))
            emit m_wnd.sig2ExHideWnd();
        break;
    case VCT_ShowToastMsg:
        if (!m_wnd.m_host->isStale("toast signal", viewer)) {
            // Kept with its sender, so that onStateChange can pass the text on as the reason if
            // this same viewer then reports a failed load.
            m_toastViewer = viewer;
            m_toastText = data.toString();
            m_wnd.showToast(m_toastText);
        }
        break;
    case VCT_HideToastMsg:
        if (!m_wnd.m_host->isStale("hide toast signal", viewer))
            m_wnd.hideToast();
        break;
    case VCT_LoadViewerWithNewPath:
        // The string is copied into the lambda because the signal's arguments are gone by the time
        // it runs.
        deferSwitch(viewer, "load-viewer-path signal", "load-viewer-path",
                    [this, path = data.toString()] { m_wnd.loadViewerWithNewPath(path); });
        break;
    case VCT_LoadWindowWithNewPath:
        deferSwitch(viewer, "load-window-path signal", "load-window-path",
                    [this, path = data.toString()] { m_wnd.loadPath(path); });
        break;
    case VCT_LoadViewerWithNewType:
        deferSwitch(viewer, "load-viewer-type signal", "load-viewer-type", [this, type = data.toString()] {
            m_wnd.loadViewerWithNewType(type, {}, MainWnd::PreviewPolicyUpdate::Update);
        });
        break;
    case VCT_LoadSeparated:
        if (m_wnd.m_host->isStale("load-separated signal", viewer)) {
            GLIM_ERROR(lcWnd) << "stale load-separated signal";
            break;
        }
        // The viewers are connected to this signal too: createViewerWnd turns it into a
        // CT_BeforeSeparate event for each of them.
        emit m_wnd.sigSeparateWnd(data.toString());
        break;
    case VCT_LoadViewerWithContext: {
        if (m_wnd.m_host->isStale("load-viewer-with-context signal", viewer)) {
            GLIM_ERROR(lcWnd) << "stale load-viewer-with-context signal";
            break;
        }
        // The payload is a map: "viewer" names the type and must not be blank, while "context" is
        // an optional nested map that reaches the new viewer's context under "viewer_context".
        const QVariantMap map = data.toMap();
        const QString name = map.value(QStringLiteral("viewer")).toString().trimmed();
        if (name.isEmpty()) {
            GLIM_ERROR(lcWnd) << "missing viewer" << map;
            break;
        }
        const QVariantMap context = map.value(QStringLiteral("context")).toMap();
        // With Preserve, loadViewerWithNewType skips the presentation update, so the window keeps
        // the policy it has under the asking viewer.
        const bool keep = viewer->getViewerName() == QLatin1String("Plugin_Convert") ||
                          viewer->property("glim_preserve_preview_policy").toBool();
        m_wnd.m_host->runDeferred(
            viewer,
            [this, name, context, keep] {
                m_wnd.loadViewerWithNewType(name, context,
                                            keep ? MainWnd::PreviewPolicyUpdate::Preserve
                                                 : MainWnd::PreviewPolicyUpdate::Update);
            },
            "load-viewer-with-context");
        break;
    }
    default:
        break;
    }
}

// Staleness is tested twice, here and again in runDeferred when the delay ends, because the viewer
// can be replaced in between.
void ViewerCommandTable::deferSwitch(ViewerBase* viewer, const char* label, const char* what,
                                     std::function<void()> load)
{
    if (!m_wnd.m_host->isStale(label, viewer))
        m_wnd.m_host->runDeferred(viewer, std::move(load), what);
}

void ViewerCommandTable::onStateChange(ViewerBase* viewer, const QVariant& data)
{
    const int state = toStateChangeValue(data);
    if (state == VCV_Loading) {
        m_wnd.update();
        if (viewer == m_wnd.m_host->viewer() && viewer->property("glim_preferred_size_final").toBool())
            emit m_wnd.sig2ExLoadedSizeKnown();
    } else if (state == VCV_Loaded) {
        // While a type waits on the file's content the host holds no viewer, so no report passes
        // this test then.
        if (viewer == m_wnd.m_host->viewer())
            m_wnd.m_loader->onLoaded();
        else
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "ignore stale loaded signal" << viewer << m_wnd.m_host->viewer();
    } else if (state == VCV_LoadFailed) {
        if (viewer == m_wnd.m_host->viewer()) {
            // Must come before onLoadFailed, which starts the fallback through startLoad: marking
            // afterwards would turn the new viewer's Loading phase into Failed.
            m_wnd.m_host->markFailed();
            // A viewer tried after one that said why, failing without a word, leaves that reason; each load starts
            // without one.
            if (m_toastViewer == viewer)
                m_wnd.m_loader->setFailureToast(m_toastText);
            // Replaces the viewer while its own signal is still running. The enterEmission call in
            // run() is what makes delViewerWnd put off its deletion.
            m_wnd.m_loader->onLoadFailed(isRefusedForSize(viewer));
        } else {
            qCDebug(lcWnd) << "[wnd]"
                           << "[load]"
                           << "ignore stale error signal" << viewer << m_wnd.m_host->viewer();
        }
    }
}
