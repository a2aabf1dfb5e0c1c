/*
 * Carries out the reading half of a reload: settings values are copied into an input, and the scan
 * and resolution then work from that input, either directly or on a pool thread.
 */
#include "plugins/extensionreload.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/extensionstateservice.h"
#include "plugins/installedpackages.h"

#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QMutex g_hookMutex;
ExtensionReloadHook g_hook;

// Returns a copy, so the hook runs with the mutex released; a hook that calls
// setExtensionReloadHook would otherwise deadlock.
ExtensionReloadHook currentHook()
{
    QMutexLocker lock(&g_hookMutex);
    return g_hook;
}

} // namespace

ExtensionReloadInput readExtensionReloadInput(QSettings* store, ExtensionServiceContext context)
{
    ExtensionReloadInput input;
    const PluginPackageStore packages(store);
    input.candidates = packages.readCandidates();
    input.deletions = packages.readPendingDeletions();
    input.references = ExtensionReferenceStore(store, 0).loadReferences(&input.referenceWarnings);
    input.context = std::move(context);
    return input;
}

PreparedExtensionState prepareExtensionReload(ExtensionReloadInput input)
{
    if (const ExtensionReloadHook hook = currentHook())
        hook(input.context.installRoot);
    ExtensionServiceContext& context = input.context;
    // The scan needs the references and must be in the context before both are moved into
    // prepareReload.
    context.packageSelection =
        scanInstalledPackages(context.installRoot, input.references, input.deletions, input.candidates);
    return ExtensionStateService::prepareReload(std::move(context), std::move(input.references),
                                                std::move(input.referenceWarnings));
}

QFuture<PreparedExtensionState> startExtensionReload(ExtensionReloadInput input)
{
    // mutable lets the captured input be moved on; in a const lambda it would be copied.
    return QtConcurrent::run([input = std::move(input)]() mutable { return prepareExtensionReload(std::move(input)); });
}

ExtensionReloadHook setExtensionReloadHook(ExtensionReloadHook hook)
{
    QMutexLocker lock(&g_hookMutex);
    return std::exchange(g_hook, std::move(hook));
}
