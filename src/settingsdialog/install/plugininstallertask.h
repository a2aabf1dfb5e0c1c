#pragma once
// Installs one plug-in package, given as an https address from the catalog or as a local archive, in four stages:
// validate the install folder, download (https only, redirects included, capped in size, held to the catalog's
// SHA-256), unzip into a private staging folder through the ZIP reader, and add: a canonical package goes to the
// package deployer, an older one is copied (never through a link) into a "legacy_" folder of the install root.
// The prepared package is offered through sigPrepared (answered synchronously); the task ends with exactly one of
// sigFinished, sigError or sigCancelled and cleans up what it made. A local archive is never deleted, a downloaded
// one always is. The task and its signals live on the thread that owns it; the add stage's file work (the manifest
// search and read, the copy) runs on a worker, which writes the package journal through the owning thread.

#include "settingsdialog/install/plugininstalltypes.h"

#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginzipreader.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

struct PluginAddResult;
class QNetworkReply;
class QTemporaryFile;
class QTimer;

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
    QString stagingDir() const { return m_stagingDir; }
    // Where staging folders of all tasks live, inside this process's auto-delete folder.
    static QString stagingRoot();
    // While sigPrepared offers a canonical package: its manifest as the worker loaded it from the prepared folder.
    const std::optional<ExtensionRecord>& preparedManifest() const { return m_preparedManifest; }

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
    void startValidate();
    void startDownload();
    void startUnzip();
    void startAddData();

    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onRedirected(const QUrl& url);
    void onStalled();
    void onDownloadFinished();
    bool writeAvailable();
    void failDownload(const QString& path, const QString& message);

    void onInspected(const glim_plugin::ZipInventory& inventory);
    void onExtracted();
    void onUnzipFailed(const QString& error);
    void onUnzipCancelled();

    struct AddJob;
    void onAddDone(const PluginAddResult& result);
    bool offerCanonical(const PluginAddResult& result, QList<plugin_install::JsonParseRet>& results);
    bool offerLegacy(const PluginAddResult& result, QList<plugin_install::JsonParseRet>& results);
    static void dropAddResult(const AddJob& job, const PluginAddResult& result);
    void setAddJobCancelled();
    // The destroyed task's staging folder and downloaded archive go to the running worker's answer.
    void handOverToAddJob();
    void cleanupArtifacts();
    bool cancelCandidateNow(PluginPackageStore& store, const glim_plugin::PackagePath& path, QString* error);
    void removeDownloadFile();
    void line(const QString& text) { emit sigAddLine(text); }
    void heading(const QString& text);

    plugin_install::Stage m_stage = plugin_install::Validate;
    bool m_downloadFailed = false;
    bool m_cancelRequested = false;

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QPointer<QTemporaryFile> m_downloadFile;
    QPointer<QTimer> m_watchdog;
    QString m_packagePath;
    bool m_isRemote = false;
    bool m_stalled = false;
    qint64 m_received = 0;
    qint64 m_cap = 0;
    QCryptographicHash m_digest{QCryptographicHash::Sha256};

    QPointer<glim_plugin::PluginZipReader> m_zipReader;
    QString m_stagingDir;

    QString m_deployedDir;
    bool m_deployed = false;
    std::shared_ptr<AddJob> m_addJob; // while the add stage's worker runs
    std::optional<ExtensionRecord> m_preparedManifest;

    PluginInstallRequest m_request;
    QString m_installDir;
    Limits m_limits;
    QString m_sevenZipProgram;
};
