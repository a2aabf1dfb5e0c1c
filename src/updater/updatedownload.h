#pragma once
// The download of an update package: into a ".part" file in a private folder, resumed with a range request,
// restarted from byte 0 when the server refuses or ignores the range, retried after stalls and network errors within
// a budget that every MiB written renews, never longer than the feed says, and accepted only when its size and its
// SHA-256 digest match the (signed) feed. The package name is fixed per version, never taken from the address.

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QFile;
class QNetworkAccessManager;
class QTimer;

class UpdateDownload : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 3;
    // The cap when the feed gives no length.
    static constexpr qint64 kMaxPackageSize = qint64(512) << 20;

    UpdateDownload(QNetworkAccessManager* network, QObject* parent);
    ~UpdateDownload() override;

    void setExpected(const QString& version, const QByteArray& sha256Hex, qint64 length);
    // The folder in which the private download folder is made; the user's cache folder when empty or missing.
    void setBaseFolder(const QString& folder) { m_baseFolder = folder; }
    void setTiming(int watchdogMs, int retryDelayMs);

    // A start by the user: a fresh retry budget, not cancelled.
    void begin(const QUrl& url);
    // Starts or resumes the transfer (also the restart and retry path).
    void performDownload(const QUrl& url);
    // Stops the transfer; the part file stays for a later resume.
    void cancel();
    // As cancel, but none of the reply's handlers runs any more.
    void abandon();

    QString packagePath() const { return m_packagePath; }
    QString partPath() const { return m_partPath; }
    int retries() const { return m_retries; }
    int rangeRestarts() const { return m_rangeRestarts; }

    static QString packageFileName(const QString& version);
    // `base`/glim-update, made 0700 and checked to be this user's own folder and no link; empty on failure.
    static QString privateFolder(const QString& base);
    static bool verifySha256(const QString& path, const QByteArray& expectedHex);
    // The digest check off the user-interface thread; `done` runs on this object's thread unless it is gone.
    void verifyThen(const QString& path, std::function<void(bool)> done);

signals:
    void sigProgress(qint64 bytesReceived, qint64 bytesTotal);
    void sigReady(const QString& packagePath);
    void sigFailed(const QString& message);

private:
    // What cancel and abandon share: no retry and no stall watch after it.
    void stopRetrying();
    void sendRequest();
    void onStalled();
    void onMetaData();
    void onReadyRead();
    void onProgress(qint64 received, qint64 total);
    void onError(QNetworkReply::NetworkError code);
    void onFinished();
    // `reason` follows "Download verification failed." when it is known.
    void onVerificationFailed(const QString& reason = QString());
    void retryLater(const char* why);
    bool writeChunk(const QByteArray& data);
    // What the reply holds, up to one byte past the cap.
    QByteArray readBounded(QNetworkReply* reply) const;
    void fail(const QString& message);
    qint64 cap() const;

    QNetworkAccessManager* m_network;
    QTimer* m_watchdog = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<QFile> m_file;
    QUrl m_url;
    QString m_baseFolder;
    QString m_packagePath;
    QString m_partPath;
    QString m_version;
    QByteArray m_sha256;
    qint64 m_length = 0;
    int m_watchdogMs = 15000;
    int m_retryDelayMs = 1000;
    int m_retries = 0;
    int m_rangeRestarts = 0;
    qint64 m_resumeOffset = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesWritten = 0;
    qint64 m_retryMark = 0;
    qint64 m_expectedTotal = 0;
    bool m_stalled = false;
    bool m_cancelled = false;
    bool m_restartFromZero = false;
    bool m_saveFailed = false;
    bool m_tooLong = false;
};
