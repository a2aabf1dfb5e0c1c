/*
 * Start-up passes its package steps to the publisher's asynchronous sequence, whose last step
 * waits for the reloader and then switches the runtime. A later change of plug-in code takes the
 * same reload and switch, but without the fall-back to built-in viewers. Both end by starting the
 * removal of pending package folders, with the packages retained by the switch passed along so
 * that they are spared.
 */
#include "app/coordinator/extensionruntimeswitcher.h"

#include "app/coordinator/coordinatorlog.h"
#include "app/coordinator/extensionreloader.h"
#include "app/coordinator/extensionruntimepublisher.h"
#include "framework/viewermanager.h"
#include "plugins/extensionstateservice.h"
#include "plugins/packageremovalworker.h"
#include "settings/settingshelper.h"
#include "utilities/errorlog.h"

#include <QDebug>

namespace {

SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

} // namespace

ExtensionRuntimeSwitcher::ExtensionRuntimeSwitcher(WndManager* wndManager, ViewerManager* viewerManager,
                                                   ExtensionStateService* state, ExtensionReloader* reloader)
    : m_wndManager(wndManager), m_viewerManager(viewerManager), m_extensionState(state), m_reloader(reloader)
{
}

void ExtensionRuntimeSwitcher::runStartupSequence(std::function<void()> versionCheck,
                                                  std::function<void(bool ok)> finished)
{
    // Null without settings. The two steps that capture it run before this function returns; the
    // asynchronous step doesn't use it.
    QSettings* store = settings() ? settings()->mainStore() : nullptr;
    glim_core::ExtensionRuntimePublisher::runStartupSequenceAsync(
        [store] {
            PluginPackageStore packages(store);
            const PackageTransactionResult recovered = packages.recoverTransaction();
            // Only the Failed outcome stops the sequence, which then falls back to the built-in
            // viewers. A message with another outcome is just logged.
            if (recovered.outcome == PackageTransactionOutcome::Failed) {
                GLIM_ERROR(lcMain) << "plugin package recovery blocked:" << recovered.message;
                return false;
            }
            if (!recovered.message.isEmpty())
                qCDebug(lcMain) << "[main]"
                                << "plugin package recovery warning:" << recovered.message;
            return true;
        },
        versionCheck,
        [store] {
            PluginPackageStore packages(store);
            for (const QString& root : packages.installRoots()) {
                QStringList errors;
                // A root that can't be tidied is logged and the loop goes on; the step reports
                // success regardless, so leftovers don't block the start-up.
                if (!packages.cancelUnreferencedCandidates(root, &errors)) {
                    for (const QString& e : std::as_const(errors))
                        GLIM_ERROR(lcMain) << "plugin package candidate recovery blocked:" << e;
                }
            }
            return true;
        },
        [this](std::function<void(bool)> done) {
            // This returns at once and done travels with the continuation. If another reload is
            // asked for meanwhile, the switch waits for that one's result.
            m_reloader->reload([this, done = std::move(done)] {
                const glim_core::RuntimeSwitchResult switched = glim_core::ExtensionRuntimePublisher::switchRuntime(
                    *m_wndManager, *m_viewerManager, *m_extensionState);
                if (!switched.switched) {
                    GLIM_ERROR(lcMain) << "plugin runtime switch failed on startup:"
                                       << switched.errors.join(QStringLiteral("; "));
                    // Leads to loadBuiltInOnly and then to finished(false). No folders are removed
                    // on this path.
                    done(false);
                    return;
                }
                cleanPackageCandidates(switched.protection.retainedPackages, true);
                done(true);
            });
        },
        [this] { m_viewerManager->loadBuiltInOnly(nullptr); }, std::move(finished));
}

// With runtime true the switch happens later, once the reload is in. With false the state is
// refreshed before this returns, and the running viewers are not reloaded.
void ExtensionRuntimeSwitcher::reloadViewers(bool runtime)
{
    if (runtime) {
        m_reloader->reload([this] {
            const glim_core::RuntimeSwitchResult switched =
                glim_core::ExtensionRuntimePublisher::switchRuntime(*m_wndManager, *m_viewerManager, *m_extensionState);
            // A refusal is no failure here: the message is logged and the next start picks up the
            // change.
            if (!switched.switched) {
                qCDebug(lcMain) << "[main]"
                                << "package runtime switch deferred:";
                for (const QString& e : switched.errors)
                    qCDebug(lcMain) << "[main]" << e;
            }
            // Runs after a refusal too. The packages in use were added to the retained list by
            // then, so their folders are passed as ones to keep.
            cleanPackageCandidates(switched.protection.retainedPackages, false);
        });
    } else {
        glim_core::ExtensionRuntimePublisher::refreshAndPublish(*m_wndManager, *m_viewerManager, *m_extensionState,
                                                                false);
    }
}

void ExtensionRuntimeSwitcher::cleanPackageCandidates(const QList<glim_plugin::PackagePath>& active, bool atStartup)
{
    // The folders go on a worker: nothing after this relies on them being gone, since the scan leaves out every
    // folder that a pending deletion still names. A run that fails logs its errors from the worker.
    PluginPackageStore packages(settings() ? settings()->mainStore() : nullptr);
    // Each install root gets its own run and its own error report. The callback captures only the
    // flag, not this object, so it can still log after the switcher is gone.
    for (const QString& root : packages.installRoots())
        PackageRemovalWorker::removePendingDeletions(
            packages, root, m_extensionState->references(), active, [atStartup](const QStringList& errors) {
                for (const QString& e : errors) {
                    // The same errors are debug output at start-up but warnings after a settings
                    // change.
                    if (atStartup)
                        qCDebug(lcMain) << "[main]"
                                        << "cleaner error on startup:" << e;
                    else
                        qCWarning(lcMain) << "[AppCoordinator] cleaner error on refresh:" << e;
                }
            });
}
