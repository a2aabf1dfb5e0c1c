#pragma once
// Runs one PluginInstallerTask to its end for the installer tests: every line, progress report and the terminal
// signal recorded; the receiver of sigPrepared accepts or refuses as told.

#include "settingsdialog/install/plugininstallertask.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/extensionstateservice.h"
#include "plugins/installedpackages.h"
#include "plugins/packageremovalworker.h"
#include "plugins/pluginpackagestore.h"
#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <memory>

namespace installtest {

struct Run {
    QStringList lines;
    QList<QPair<int, int>> progress;
    QString terminal; // "finished", "error" or "cancelled"
    QString errorMessage;
    QList<plugin_install::JsonParseRet> parsed;
    int terminals = 0;
    bool accept = true;
    int prepared = 0;

    void watch(PluginInstallerTask* task)
    {
        QObject::connect(task, &PluginInstallerTask::sigAddLine, task, [this](const QString& l) { lines << l; });
        QObject::connect(task, &PluginInstallerTask::sigProgress, task,
                         [this](plugin_install::Stage s, int p) { progress << qMakePair(int(s), p); });
        QObject::connect(task, &PluginInstallerTask::sigPrepared, task,
                         [this](glim_plugin::PreparedPackage&, bool& accepted) {
                             ++prepared;
                             accepted = accept;
                         });
        QObject::connect(task, &PluginInstallerTask::sigFinished, task,
                         [this](const QList<plugin_install::JsonParseRet>& p) {
                             parsed = p;
                             end("finished");
                         });
        QObject::connect(task, &PluginInstallerTask::sigError, task, [this](const QString& m) {
            end("error");
            errorMessage = m;
        });
        QObject::connect(task, &PluginInstallerTask::sigCancelled, task, [this] { end("cancelled"); });
    }
    void end(const QString& what)
    {
        if (terminal.isEmpty())
            terminal = what;
        ++terminals;
    }
    bool has(const QString& fragment) const
    {
        for (const QString& l : lines)
            if (l.contains(fragment))
                return true;
        return false;
    }
    QString log() const { return lines.join(QLatin1Char('\n')); }
};

inline QSettings* store()
{
    return SettingsHelper::instance()->mainStore();
}

// The plug-in state as Glim opens the settings dialog: reloaded over the store, with the packages under `root`
// scanned.
inline std::unique_ptr<ExtensionStateService> openedService(const QString& root)
{
    QSettings* settings = store();
    ExtensionServiceContext context;
    context.environment = QProcessEnvironment::systemEnvironment();
    context.installRoot = root;
    PluginPackageStore packages(settings);
    context.packageSelection = scanInstalledPackages(root, ExtensionReferenceStore(settings, 0).loadReferences(),
                                                     packages.readPendingDeletions(), packages.readCandidates());
    auto service = std::make_unique<ExtensionStateService>(settings, context, 0);
    service->reload(context);
    return service;
}

// The folders a task gave up are removed on a worker: what it leaves is counted once those removals have ended.
inline void removalsSettled()
{
    if (!QTest::qWaitFor([] { return PackageRemovalWorker::isIdle(); }, 30000))
        qWarning("plug-in folder removals still running after 30 s");
}

inline int candidateCount()
{
    removalsSettled();
    return PluginPackageStore(store()).readCandidates().size();
}

// What an installation may leave in the auto-delete folder: downloaded archives and staging folders.
inline QStringList leftovers()
{
    removalsSettled();
    QStringList out = QDir(getAutoDelDirPath()).entryList({QStringLiteral("plugin_*.zip")}, QDir::Files);
    for (const QString& s : QDir(PluginInstallerTask::stagingRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        out << QStringLiteral("plugin_staging/") + s;
    return out;
}

inline QByteArray legacyManifest(const QString& entry = QStringLiteral("bin/conv"))
{
    return QJsonDocument(QJsonObject{{"name", "Old"},
                                     {"version", "1.2"},
                                     {"type", "convert"},
                                     {"entry", entry},
                                     {"formats", "abc"},
                                     {"args", "%i"}})
        .toJson();
}

} // namespace installtest
