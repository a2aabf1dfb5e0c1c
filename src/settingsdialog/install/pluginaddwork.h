#pragma once
// The file work of the installer's add stage, for a worker: find the one "plugin.json" of the staging folder and read
// it, then hand a canonical package to the deployer (and load the manifest of the copy), or copy an older package into
// a "legacy_" folder of the install root and read its manifest there. Candidate records go through the journal
// calls given; after a success the staging folder and a downloaded archive are removed. Nothing here emits: the
// task reports what the result says on its own thread, in the same order.

#include "settingsdialog/extensions/packagejournalcalls.h"
#include "settingsdialog/install/plugininstalltypes.h"

#include "plugins/extensionrecord.h"
#include "plugins/pluginpackagedeployer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct PluginAddInputs {
    QString stagingDir;
    QString installDir;
    QString autoDelDir;        // the owned root of the staging folder and of a downloaded archive
    QString downloadedArchive; // empty for a local archive, which is never removed
    QString programVersion;    // what a canonical "appMinVersion" is held to
    bool hasStore = false;     // the settings service has its main store
};

struct PluginAddResult {
    bool stagingFound = true; // false: nothing else was tried
    bool cancelled = false;   // the request was cancelled on the way; the rest says how far it got
    bool failed = false;
    bool cleanup = true;  // a failure has the task clean up before sigError
    QString errorMessage; // sigError's message
    QStringList lines;    // for the log, in order, before the outcome
    bool canonical = false;
    glim_plugin::PreparedPackage prepared;
    std::optional<ExtensionRecord> manifest;    // canonical: the prepared copy's manifest
    plugin_install::JsonParseRet parsed;        // older form: what the reader made of the copy
    QString deployedDir;                        // older form: the folder recorded as a candidate
    QList<glim_plugin::PackagePath> journalled; // every candidate recorded, for a dropped answer to cancel
    bool stagingRemoved = false;                // after a success
    std::optional<bool> archiveRemoved;         // after a success with a downloaded archive
};

PluginAddResult runPluginAdd(const PluginAddInputs& inputs, const PackageJournalHooks& journal,
                             const std::function<bool()>& cancelled);
