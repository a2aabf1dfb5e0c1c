#pragma once
// Installs one plug-in package, given as an https address from the catalog or as a local archive, in four stages:
// validate the install folder, download (https only, redirects included, capped in size, held to the catalog's
// SHA-256), unzip into a private staging folder through the ZIP reader, and add: a canonical package goes to the
// package deployer, an older one is copied (never through a link) into a "legacy_" folder of the install root.
// The prepared package is offered through sigPrepared (answered synchronously); the task ends with exactly one of
// sigFinished, sigError or sigCancelled and cleans up what it made. A local archive is never deleted, a downloaded
// one always is. The task and its signals live on the thread that owns it; the add stage's file work (the manifest
// search and read, the copy) runs on a worker, which writes the package journal through the owning thread.
// The task keeps the stage and the cancel request; each stage is a piece of its own (download, unzip, add) that
// reports through the task's signals, and what they leave on disk is the task's artefacts.

#include "settingsdialog/install/plugininstallartifacts.h"
#include "settingsdialog/install/plugininstalltypes.h"

#include "plugins/pluginpackagedeployer.h"

#include <QObject>
#include <QString>

#include <optional>

class PluginAddStage;
class PluginDownloadStage;
class PluginUnzipStage;

class PluginInstallerTask : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int stallMs = 60000;                           // no data or progress for this long stops the download
        qint64 maxDownloadBytes = 256ll * 1024 * 1024; // without a catalog size
    };
    PluginInstallerTask(const PluginInstallRequest& request, const QString& installDir, QObject* parent = nullptr);
    ~PluginInstallerTask() override;

    // Before start(); the defaults otherwise.
    void setLimits(const Limits& limits) { m_limits = limits; }
    // The 7-Zip program that unpacks the package; empty (the default) for the bundled one.
    void setSevenZipProgram(const QString& program) { m_sevenZipProgram = program; }
    void start();
    void proceedTo(plugin_install::Stage stage);
    void cancel();

    plugin_install::Stage stage() const { return m_stage; }
    // The folder unpacked into (empty before the unzip stage and after clean-up).
    QString stagingDir() const { return m_artifacts.stagingDir; }
    // Where staging folders of all tasks live, inside this process's auto-delete folder.
    static QString stagingRoot();
    // While sigPrepared offers a canonical package: its manifest as the worker loaded it from the prepared folder.
    const std::optional<ExtensionRecord>& preparedManifest() const;

    // Cancels a candidate this dialog deployed and starts the journalled removal of its folder on a worker (a removal
    // that fails or is stopped stays journalled for the next start).
    static bool cancelCandidateIn(PluginPackageStore& store, const QString& installDir,
                                  const glim_plugin::PackagePath& path, QString* error);

signals:
    void sigAddLine(const QString& t);
    void sigProgress(plugin_install::Stage stage, int percent);
    void sigFinished(const QList<plugin_install::JsonParseRet>& parsed);
    void sigPrepared(glim_plugin::PreparedPackage& package, bool& accepted);
    void sigError(const QString& message = QString());
    void sigCancelled();

private:
    friend class PluginAddStage;
    friend class PluginDownloadStage;
    friend class PluginUnzipStage;

    void startValidate();
    bool cancelRequested() const { return m_cancelRequested; }
    const PluginInstallRequest& request() const { return m_request; }
    const Limits& limits() const { return m_limits; }
    const QString& installDir() const { return m_installDir; }
    const QString& sevenZipProgram() const { return m_sevenZipProgram; }
    PluginInstallArtifacts& artifacts() { return m_artifacts; }
    void line(const QString& text) { emit sigAddLine(text); }
    void heading(const QString& text);

    plugin_install::Stage m_stage = plugin_install::Validate;
    bool m_cancelRequested = false;

    PluginInstallRequest m_request;
    QString m_installDir;
    Limits m_limits;
    QString m_sevenZipProgram;
    PluginInstallArtifacts m_artifacts;
    // Children, so that they share the task's thread; the destructor stops them in order.
    PluginDownloadStage* m_download;
    PluginUnzipStage* m_unzip;
    PluginAddStage* m_add;
};
