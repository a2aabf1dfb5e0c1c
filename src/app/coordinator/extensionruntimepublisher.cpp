/*
 * Start-up steps run in a fixed order and stop at the first failure, either to the end within the
 * call or with a last step that reports later. A switch goes from switchRuntime through
 * refreshAndPublish to reloadRuntime: the state is refreshed, viewers from libraries are closed,
 * and the viewer manager reloads from the new registry. If it refuses, the old registry is put
 * back and the packages named before the switch join a process-wide list, which callers receive so
 * that those folders are kept.
 */
#include "app/coordinator/extensionruntimepublisher.h"

#include "app/coordinator/coordinatorlog.h"
#include "framework/viewerbase.h"
#include "framework/viewermanager.h"
#include "plugins/extensionstateservice.h"
#include "plugins/filetypeclasses.h"
#include "plugins/packagepaths.h"
#include "utilities/errorlog.h"
#include "windows/wndmanager.h"

#include <QDebug>

#include <memory>

namespace glim_core {

namespace {

// Packages of refused switches: their libraries stay loaded until the process ends.
QList<glim_plugin::PackagePath>& retainedList()
{
    // Entries are added and not taken out again, so a package refused once is also reported by
    // later switches that succeed.
    static QList<glim_plugin::PackagePath> list;
    return list;
}

} // namespace

// An empty function counts as a step that passed, and step2 has no say in the outcome. If step3
// returns false, step4 is not run, onFailure is called and the result is false.
bool ExtensionRuntimePublisher::runStartupSequence(const std::function<bool()>& step1,
                                                   const std::function<void()>& step2,
                                                   const std::function<bool()>& step3,
                                                   const std::function<bool()>& step4,
                                                   const std::function<void()>& onFailure)
{
    auto failed = [&onFailure] {
        if (onFailure)
            onFailure();
        return false;
    };
    if (step1 && !step1())
        return failed();
    if (step2)
        step2();
    if (step3 && !step3())
        return failed();
    if (step4 && !step4())
        return failed();
    return true;
}

void ExtensionRuntimePublisher::runStartupSequenceAsync(const std::function<bool()>& step1,
                                                        const std::function<void()>& step2,
                                                        const std::function<bool()>& step3, const AsyncStep& step4,
                                                        std::function<void()> onFailure,
                                                        std::function<void(bool ok)> finished)
{
    // Owns both callbacks, because step4 may report long after this call has returned and its
    // arguments are gone.
    auto end = [onFailure = std::move(onFailure), finished = std::move(finished)](bool ok) {
        if (!ok && onFailure)
            onFailure();
        if (finished)
            finished(ok);
    };
    if (step1 && !step1())
        return end(false);
    if (step2)
        step2();
    if (step3 && !step3())
        return end(false);
    // Without a last step the sequence has succeeded, and finished runs before this returns.
    if (!step4)
        return end(true);
    // The outcome counts once, however often the step reports it.
    auto reported = std::make_shared<bool>(false);
    // The flag is shared because std::function may copy the callable, and every copy must see the
    // same one. After done(true), a later done(false) finds it set and returns. If step4 drops the
    // function uncalled, finished doesn't run.
    step4([end = std::move(end), reported](bool ok) {
        if (std::exchange(*reported, true))
            return;
        end(ok);
    });
}

// With publish false the viewers are left alone and the result is that of the refresh. With
// publish true, false means that either the refresh failed or the runtime refused.
bool ExtensionRuntimePublisher::refreshAndPublish(WndManager& windows, ViewerManager& viewers,
                                                  ExtensionStateService& state, bool publish)
{
    // A copy, not a reference: the refresh replaces the current state, and the roll-back needs the
    // old one.
    const ExtensionRegistry snapshot = *state.currentState();
    const ExtensionRefreshSummary summary = state.refresh();
    for (const QString& w : summary.warnings)
        qCDebug(lcMain) << "[main]"
                        << "extension registry warning:" << w;
    for (const QString& e : summary.errors)
        GLIM_ERROR(lcMain) << "extension registry error:" << e;
    if (summary.ok && publish) {
        if (!reloadRuntime(windows, viewers, *state.currentState())) {
            // The state must go on describing what the runtime really uses, so the refreshed
            // registry is withdrawn.
            state.restoreState(snapshot);
            qCWarning(lcMain).noquote()
                << "[ExtensionRuntimePublisher] runtime reload refused: active DLL viewer cannot be "
                   "unloaded; registry updates deferred to next restart";
            return false;
        }
        windows.resetPluginState();
    }
    return summary.ok;
}

// The order matters: viewers created by libraries are closed before the manager reloads, since one
// still alive can keep its library from being unloaded.
bool ExtensionRuntimePublisher::reloadRuntime(WndManager& windows, ViewerManager& viewers,
                                              const ExtensionRegistry& registry)
{
    windows.closeDllViewers(
        [&viewers](ViewerBase* viewer) { return viewer && viewers.isDllViewer(static_cast<QObject*>(viewer)); });
    viewers.clearSystemViewerCache();
    return viewers.reload(&registry);
}

RuntimeSwitchResult ExtensionRuntimePublisher::switchRuntime(WndManager& windows, ViewerManager& viewers,
                                                             ExtensionStateService& state)
{
    RuntimeSwitchResult result;
    // What the runtime uses now, before the refresh replaces it.
    QList<glim_plugin::PackagePath> active;
    const QString installRoot = state.installRoot();
    for (const ExtensionRecord& r : state.currentState()->records()) {
        // Records without a package folder have nothing to retain. Several records of one package
        // give a single entry.
        const QString root = r.state.packageRoot;
        if (root.isEmpty())
            continue;
        const glim_plugin::PackagePath path(root, installRoot);
        if (!active.contains(path))
            active << path;
    }
    result.switched = refreshAndPublish(windows, viewers, state, true);
    result.protection.valid = true;
    // Also entered when the refresh itself failed; the packages are kept in that case too.
    if (!result.switched) {
        QStringList folders;
        for (const glim_plugin::PackagePath& p : std::as_const(active)) {
            folders << p.directory;
            if (!retainedList().contains(p))
                retainedList() << p;
        }
        qCWarning(lcMain).noquote() << "[ExtensionRuntimePublisher] runtime reload refused: retained=" +
                                           folders.join(u',')
                                    << "reason: active viewer cannot be safely unloaded; restart is required";
        result.errors << QStringLiteral("Plugin runtime could not be switched safely; restart is required.");
    }
    // Filled in on success as well: empty if no switch was ever refused, otherwise the packages of
    // the earlier refusals.
    result.protection.retainedPackages = retainedList();
    return result;
}

// The provider asks the viewer manager on each call, so it stores no list that could go stale. The
// viewer names differ from the class names in places: Web asks for "HTML". None gives an empty
// list.
void installFileTypeSuffixes()
{
    setFileTypeSuffixProvider([](FileTypeClass cls) {
        switch (cls) {
        case FileTypeClass::Pdf:
            return ViewerManager::getExtensions(QStringLiteral("PDF"));
        case FileTypeClass::Web:
            return ViewerManager::getExtensions(QStringLiteral("HTML"));
        case FileTypeClass::Image:
            return ViewerManager::getExtensions(QStringLiteral("Image"));
        case FileTypeClass::Media:
            return ViewerManager::getExtensions(QStringLiteral("Media"));
        case FileTypeClass::Text:
            return ViewerManager::getExtensions(QStringLiteral("Text"));
        case FileTypeClass::None:
            break;
        }
        return QStringList();
    });
}

} // namespace glim_core
