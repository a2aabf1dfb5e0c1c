#pragma once
// Removes the folders that the settings dialog and the plug-in installer made and then gave up (cancelled candidates,
// staging folders) on a worker, so that a large folder on a slow disk never holds the dialog. A candidate's records
// are cancelled before the folder is handed over; the worker carries the journalled removal out and writes each step
// through the thread that owns the settings store. A removal that fails or is stopped stays journalled and is finished
// by the next clean-up. Each folder is claimed while its removal runs (packageremoval.h), so no second removal of it,
// in this process, runs beside it. When the program quits it waits a bounded time for running removals, then stops
// them between two entries.

#include "plugins/pluginpackagestore.h"

#include <QString>

#include <functional>

class CandidateRemoval {
public:
    // Removes the folder of the cancelled candidate `path`, whose pending deletion is in `store`, on a worker. Called
    // on the store's thread. Nothing happens while a removal of that folder already runs.
    static void start(PluginPackageStore& store, const QString& installDir, const glim_plugin::PackagePath& path);
    // Removes a folder that no record names (a staging folder) on a worker, within the owned root.
    static void removeDirLater(const QString& path, const QString& ownedRoot);

    static bool isIdle();
    // Waits up to `ms` for the running removals while doing their journal writes, then stops them and waits briefly
    // for that. On the store's thread; what quitting runs. True when none runs any more.
    static bool finishRunning(int ms);
    static bool stopRequested();
    // Lets removals run again after finishRunning stopped them (a process that goes on, as tests do).
    static void resume();

    // How long quitting waits before it stops the removals.
    static void setQuitWaitMs(int ms);
    // Called on the worker before each folder's removal (tests hold a removal with it); empty: nothing.
    static void setRemovalHook(std::function<void(const QString& folder)> hook);
};
