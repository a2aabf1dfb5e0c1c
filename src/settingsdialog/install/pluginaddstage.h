#pragma once
// The add stage of a PluginInstallerTask. Its file work runs on a worker (pluginaddwork); the answer is reported
// through the task, on the task's thread, in the order the stage would have reported it: the prepared package is
// offered through sigPrepared, and what was deployed or is left over goes to the task's artefacts.

#include "settingsdialog/install/plugininstalltypes.h"

#include "plugins/extensionrecord.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class PluginInstallArtifacts;
class PluginInstallerTask;
struct PluginAddResult;

class PluginAddStage : public QObject {
    Q_OBJECT
public:
    explicit PluginAddStage(PluginInstallerTask& task);

    void start();
    // True when the worker runs: its answer completes the cancel.
    bool cancel();
    // The destroyed task's staging folder and downloaded archive go to the running worker's answer.
    void handOver();
    // While sigPrepared offers a canonical package: its manifest as the worker loaded it from the prepared folder.
    const std::optional<ExtensionRecord>& preparedManifest() const { return m_preparedManifest; }

private:
    struct AddJob;
    void onAddDone(const PluginAddResult& result);
    bool offerCanonical(const PluginAddResult& result, QList<plugin_install::JsonParseRet>& results);
    bool offerLegacy(const PluginAddResult& result, QList<plugin_install::JsonParseRet>& results);
    static void dropAddResult(const AddJob& job, const PluginAddResult& result);

    PluginInstallerTask& m_task;
    const PluginInstallRequest& m_request;
    PluginInstallArtifacts& m_artifacts;
    std::shared_ptr<AddJob> m_addJob; // while the worker runs
    std::optional<ExtensionRecord> m_preparedManifest;
};
