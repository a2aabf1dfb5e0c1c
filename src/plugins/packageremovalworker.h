#pragma once
// Removes package folders on a worker, so that a large folder on a slow disk never holds the user-interface thread:
// the pending deletions that the resident program's clean-up carries out, and the folders that the settings dialog and
// the plug-in installer made and then gave up (cancelled candidates, staging folders). The records a run acts on are
// read, and their folders claimed (packageremoval.h), on the thread that owns the settings store; the worker carries
// the journalled removal out and writes each step through that thread. A removal that fails or is stopped stays
// journalled and is finished by the next clean-up. A folder stays claimed while its removal runs, so no second removal
// of it, in this process, runs beside it. When the program quits it waits a bounded time for running removals, then
// stops them between two entries.

#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagestore.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PackageRemovalWorker {
public:
    // Carries out the pending deletions of `installRoot` in `store` on a worker, with the package cleaner's rules
    // (packages that `references` or `activePackages` still use are left alone). Called on the store's thread; returns
    // once the records are read. A folder whose removal already runs is left to it. When the run reports failure,
    // `onFailure` gets its errors: at once when the run cannot start, else on the worker.
    static void removePendingDeletions(PluginPackageStore& store, const QString& installRoot,
                                       const QList<ExtensionRegistryReference>& references,
                                       const std::optional<QList<glim_plugin::PackagePath>>& activePackages,
                                       std::function<void(const QStringList& errors)> onFailure);
    // Removes the folder of the cancelled candidate `path`, whose pending deletion is in `store`, on a worker. Called
    // on the store's thread. Nothing happens while a removal of that folder already runs.
    static void removeCandidate(PluginPackageStore& store, const QString& installDir,
                                const glim_plugin::PackagePath& path);
    // Removes a folder that no record names (a staging folder) on a worker, within the owned root.
    static void removeDirLater(const QString& path, const QString& ownedRoot);

    static bool isIdle();
    // Waits up to `ms` for the running removals while doing their journal writes, then stops them and waits briefly
    // for that. On the store's thread; what quitting runs. True when none runs any more.
    static bool finishRunning(int ms);
    static bool stopRequested();
    // Lets removals run again after finishRunning stopped them (a process that goes on, as tests do).
    static void resume();

    // Called on the worker before each folder's removal (tests hold a removal with it); empty: nothing.
    static void setRemovalHook(std::function<void(const QString& folder)> hook);
};
