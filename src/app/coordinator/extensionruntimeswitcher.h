#pragma once
// Keeps the running viewers on the extension state: the start-up's plug-in steps (a package transaction left
// unfinished, candidates nothing references, the first read of the state and the switch to it), the switch after
// the settings changed the plug-ins, and the removal of the package folders no running code comes from.

#include "plugins/pluginpackagestore.h"

#include <QList>

#include <functional>

class ExtensionReloader;
class ExtensionStateService;
class ViewerManager;
class WndManager;

class ExtensionRuntimeSwitcher {
public:
    // All of them outlive this, but the reloader goes first: a reload's continuation then never runs.
    ExtensionRuntimeSwitcher(WndManager* wndManager, ViewerManager* viewerManager, ExtensionStateService* state,
                             ExtensionReloader* reloader);

    // The plug-in steps, with the version check after the recovery; finished runs once, after the fall-back to the
    // built-in viewers when a step failed.
    void runStartupSequence(std::function<void()> versionCheck, std::function<void(bool ok)> finished);
    // The settings dialog changed the viewers: the plug-ins' code (the state is read again and the runtime switched
    // to it) or only their records (refreshed and published).
    void reloadViewers(bool runtime);

private:
    // Starts the removal of the pending package folders of every install root on a worker; a run that fails logs its
    // errors, as the start-up's or as the refresh's.
    void cleanPackageCandidates(const QList<glim_plugin::PackagePath>& active, bool atStartup);

    WndManager* m_wndManager;
    ViewerManager* m_viewerManager;
    ExtensionStateService* m_extensionState;
    ExtensionReloader* m_reloader;
};
