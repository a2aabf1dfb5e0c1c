#pragma once
// The download stage of a PluginInstallerTask: fetches the https package into a file of the auto-delete folder,
// redirects included as long as they stay on https, capped in size, stopped by a watchdog when no data comes, and
// held to the catalog's SHA-256. It reports through its task and hands the file on as the package to unzip.

#include "settingsdialog/install/plugininstallertask.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

class PluginInstallArtifacts;
class QNetworkReply;
class QTemporaryFile;
class QTimer;
class QUrl;

class PluginDownloadStage : public QObject {
    Q_OBJECT
public:
    explicit PluginDownloadStage(PluginInstallerTask& task);

    void start();
    // Stops the watchdog; true when a running transfer was aborted, whose finished handler completes the cancel.
    bool cancel();
    // The task is going: the transfer is dropped without reaching any handler.
    void abandon();
    void removeFile();

private:
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onRedirected(const QUrl& url);
    void onStalled();
    void onDownloadFinished();
    bool writeAvailable();
    void failDownload(const QString& path, const QString& message);

    PluginInstallerTask& m_task;
    const PluginInstallRequest& m_request;
    const PluginInstallerTask::Limits& m_limits;
    PluginInstallArtifacts& m_artifacts;
    bool m_downloadFailed = false;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QPointer<QTemporaryFile> m_downloadFile;
    QPointer<QTimer> m_watchdog;
    bool m_stalled = false;
    qint64 m_received = 0;
    qint64 m_cap = 0;
    QCryptographicHash m_digest{QCryptographicHash::Sha256};
};
