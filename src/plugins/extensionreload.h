#pragma once
// The extension state's reload in two halves. The first reads and parses: the install root's scan, every manifest,
// the command paths. It is given copies of the settings values it needs, touches no settings object and runs on any
// thread, typically a worker. The second, ExtensionStateService::applyReload, takes its result on the service's
// thread.

#include "plugins/extensionservicecontext.h"
#include "plugins/extensionsourcecoordinator.h"
#include "plugins/pluginpackagestore.h"

#include <QFuture>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QSettings;

// What a reload reads from the settings, copied on the settings' thread before the work moves elsewhere.
struct ExtensionReloadInput {
    ExtensionServiceContext context; // environment, install root, version; the package selection is the scan's
    QList<PackageCandidate> candidates;
    QList<PendingDeletion> deletions;
    QList<ExtensionRegistryReference> references;
    QStringList referenceWarnings;
};

class ManifestReloadCache;

// A reload's result, ready to apply: the context the service resolves with from then on (the scan in it), the
// settings view resolved from the references, and what the resolution read, for the refresh that follows the apply.
struct PreparedExtensionState {
    ExtensionServiceContext context;
    ExtensionSourceRefreshResult result;
    std::shared_ptr<ManifestReloadCache> manifests;
};

// Reads the package bookkeeping and the stored references; on the thread that owns store (which may be null).
ExtensionReloadInput readExtensionReloadInput(QSettings* store, ExtensionServiceContext context);
// The scan of the install root and the resolution of the references; reads files only, on any thread.
PreparedExtensionState prepareExtensionReload(ExtensionReloadInput input);
// prepareExtensionReload on a worker of the application's pool (which the application waits for when it ends).
QFuture<PreparedExtensionState> startExtensionReload(ExtensionReloadInput input);

// Called on the worker at the start of each prepared reload, with the install root (tests hold a reload there).
// Returns the previous hook.
using ExtensionReloadHook = std::function<void(const QString& installRoot)>;
ExtensionReloadHook setExtensionReloadHook(ExtensionReloadHook hook);
