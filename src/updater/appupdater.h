#pragma once
// The update check: reads the update feed (an RSS appcast, first item only), tries the feed addresses in order,
// compares the offered version with the running one, fetches the release notes and offers a newer version in its
// window. One object per check, a child of the application object; it deletes itself when its work is done.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class UpdateDownload;
class UpdateHandOff;
#include "updater/updatewnd.h"

// The most release notes fetched: notes are a few kilobytes, and the window turns them into a document on the
// interface thread (2 MiB of Markdown code spans took gigabytes).
inline constexpr qint64 kMaxReleaseNotesBytes = 64 * 1024;

class AppUpdater : public QObject {
    Q_OBJECT
public:
    using SaveSkipped = std::function<void(const QString&)>;
    using IsSkipped = std::function<bool(const QString&)>;

    explicit AppUpdater(QObject* parent = nullptr);
    ~AppUpdater() override;

    // Reuses the check in progress (raising its window) or starts a new one; with a window the window shows the
    // progress and the result, without one it appears only when a version is offered.
    static void checkForUpdates(bool withWindow, const QString& runningVersion, const QStringList& feeds,
                                const QString& downloadDir, SaveSkipped setSkipped, IsSkipped isSkipped);
    static bool isCheckedOnce();
    static bool isRunning();

    void setCurrentVersion(const QString& version);
    void setDownloadDir(const QString& dir) { m_downloadDir = dir; }
    void setFeedUrls(const QStringList& urls);
    void setSkipCallbacks(SaveSkipped save, IsSkipped isSkipped);

    void checkWithUI();
    void checkSilencely();
    void raiseUi(bool withWindow);
    bool isUiVisible() const;
    UpdateWnd* ui() const { return m_ui; }
    bool isFinished() const { return m_finished; }

    QString newVersion() const { return m_newVersion; }
    QByteArray expectedSha256() const { return m_expectedSha256; }
    qint64 expectedLength() const { return m_expectedLength; }

    // The feed timeout; 10 s unless a test shortens it.
    void setRequestTimeout(int ms) { m_timeoutMs = ms; }
    // The file of public keys that may sign the feed; the one beside the programs unless a test gives another.
    void setKeysFile(const QString& path) { m_keysFile = path; }
    UpdateDownload* download() const { return m_download; }
    UpdateHandOff* handOff() const { return m_handOff; }
    QString packagePath() const { return m_packagePath; }

    // Starts or resumes the download of the offered package.
    void performDownload(const QUrl& url);
    // Checks the package again, unpacks it and hands over to its installer.
    void installUpdate();

signals:
    void sigUpdateAvailable(const QString& version, const QString& log, bool is_log_html, const QUrl& downloadUrl);
    void sigUpToDate();
    void sigErrorOccurred(const QString& message);

private slots:
    void performCheck();
    void onUpdateCheckFinished();
    void onSignatureFinished();
    void onCheckTimeout();

private:
    void fetchReleaseNotesContent(const QUrl& feedUrl, const QString& version, const QString& notesUrl,
                                  const QUrl& packageUrl);
    void onReleaseNotesFinished(QNetworkReply* reply, const QString& version, bool isHtml, const QUrl& packageUrl,
                                const QString& notesUrl);
    void readFeedBody(const QByteArray& body, const QUrl& base);
    void nextFeedOrFail(const QString& message);
    void dropReply(QPointer<QNetworkReply>& reply);
    // In a reply's finished slot: stops the check's timer; the reply when it is the one `awaited` holds (which then
    // holds none), else null.
    QNetworkReply* takeFinishedReply(QPointer<QNetworkReply>& awaited);
    void finish();

    void onUiClosed();
    void onUpToDate();
    void onErrorOccurred(const QString& message);
    void onUpdateAvailable(const QString& version, const QString& notes, bool isHtml, const QUrl& packageUrl);
    void onSkipClicked();
    void onRemindClicked();
    void onCancelClicked();
    void onDownloadClicked();
    void onInstallManualClicked();
    void onUnpacked(const QString& folder);

    SaveSkipped m_saveSkippedVersion;
    IsSkipped m_isVersionSkipped;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_checkTimer = nullptr;
    QPointer<QNetworkReply> m_checkReply;
    QPointer<QNetworkReply> m_notesReply;
    QPointer<QNetworkReply> m_signatureReply;
    QByteArray m_feedBody;
    QUrl m_feedBase;
    QString m_keysFile;
    QString m_packagePath;
    UpdateDownload* m_download = nullptr;
    UpdateHandOff* m_handOff = nullptr;
    QStringList m_feedUrls;
    int m_feedIndex = 0;
    QString m_currentVersion;
    QString m_newVersion;
    QString m_downloadDir;
    QByteArray m_expectedSha256;
    qint64 m_expectedLength = 0;
    bool m_finished = false;
    QPointer<UpdateWnd> m_ui;
    int m_timeoutMs = 10000;
};

// True once an AppUpdater has been created in this run.
bool isCheckedOnce();

// The feed addresses for the configured update hosts, in order: each host's base address (scheme, host and optional
// path prefix) followed by "/glim/updates.xml", or "/glim/updates_cn.xml" for the Simplified Chinese variant. Only
// https hosts are kept: the feed names the package and its digest, so it must come over an authenticated channel.
QStringList updateFeedUrls(const QStringList& hosts, bool zhCN);
