#pragma once
// Package-journal writes asked for by a worker. The settings store belongs to the user-interface thread, so each write
// runs there while the worker waits for it; the worker gives up when its request is cancelled, so neither thread can
// wait on the other for good.

#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginpackagestore.h"

#include <QPointer>
#include <QSettings>
#include <QString>

#include <functional>

class QObject;

using PackageJournalOp = std::function<bool(PluginPackageStore&, QString*)>;

// Runs op on a PluginPackageStore over settings on owner's thread and waits for its answer. False with "Import was
// cancelled." when cancelled() turns true first, when the store is gone, or when owner can take no call.
bool journalOnOwnerThread(QObject* owner, const QPointer<QSettings>& settings, const std::function<bool()>& cancelled,
                          const PackageJournalOp& op, QString* error);

// The three candidate writes of a deployer, each through journalOnOwnerThread.
struct PackageJournalHooks {
    PluginPackageDeployer::CandidateHook add;
    PluginPackageDeployer::CandidateHook update;
    PluginPackageDeployer::CandidateHook cancel;
};
PackageJournalHooks ownerThreadJournal(QObject* owner, const QPointer<QSettings>& settings,
                                       const std::function<bool()>& cancelled);
