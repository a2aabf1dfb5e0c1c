#include "updater/updatedownload.h"
#include "updater/updaterequests.h"

#include "platform/privatefolder.h"
#include "updater/updaterlog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
QString trUpdater(const char* text)
{
    return QCoreApplication::translate("AppUpdater", text);
}
int statusOf(QNetworkReply* reply)
{
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}
} // namespace

UpdateDownload::UpdateDownload(QNetworkAccessManager* network, QObject* parent) : QObject(parent), m_network(network) {}

UpdateDownload::~UpdateDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void UpdateDownload::setExpected(const QString& version, const QByteArray& sha256Hex, qint64 length)
{
    m_version = version;
    m_sha256 = sha256Hex;
    m_length = length;
}

void UpdateDownload::setTiming(int watchdogMs, int retryDelayMs)
{
    m_watchdogMs = watchdogMs;
    m_retryDelayMs = retryDelayMs;
}

QString UpdateDownload::packageFileName(const QString& version)
{
    QString safe;
    for (const QChar c : version) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            safe += c;
        else if ((c == QLatin1Char('.') || c == QLatin1Char('-')) && !safe.isEmpty() && !safe.endsWith(c))
            safe += c;
        if (safe.size() >= 32)
            break;
    }
    if (safe.isEmpty())
        safe = QStringLiteral("unknown");
    return QStringLiteral("Glim-%1-update.7z").arg(safe);
}

QString UpdateDownload::privateFolder(const QString& base)
{
    QString root = base;
    if (root.isEmpty() || !QFileInfo(root).isDir())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Glim");
    const QString folder = QDir::cleanPath(root) + QStringLiteral("/glim-update");
    QDir().mkpath(QDir::cleanPath(root));
    if (!glim::platform::ensurePrivateFolder(folder))
        return {};
    return folder;
}

bool UpdateDownload::verifySha256(const QString& path, const QByteArray& expectedHex)
{
    if (expectedHex.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    return hash.result().toHex().compare(expectedHex.trimmed(), Qt::CaseInsensitive) == 0;
}

void UpdateDownload::verifyThen(const QString& path, std::function<void(bool)> done)
{
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([path, hex = m_sha256] { return verifySha256(path, hex); }));
}

qint64 UpdateDownload::cap() const
{
    return m_length > 0 ? std::min(m_length, kMaxPackageSize) : kMaxPackageSize;
}

void UpdateDownload::fail(const QString& message)
{
    emit sigFailed(message);
}

void UpdateDownload::begin(const QUrl& url)
{
    m_cancelled = false;
    m_retries = 0;
    performDownload(url);
}

void UpdateDownload::performDownload(const QUrl& url)
{
    m_url = url;
    m_stalled = false;
    m_saveFailed = false;
    m_restartFromZero = false;
    m_tooLong = false;
    m_expectedTotal = 0;
    qCDebug(lcUpdater) << "[updater]"
                       << "starting download" << url;
    if (!glim_updater::isSecureUrl(url)) {
        GLIM_ERROR(lcUpdater) << "refused package address" << url;
        fail(trUpdater("Updates are only downloaded over HTTPS."));
        return;
    }
    const QString folder = privateFolder(m_baseFolder);
    if (folder.isEmpty()) {
        GLIM_ERROR(lcUpdater) << "no private download folder below" << m_baseFolder;
        fail(trUpdater("Failed to save download file."));
        return;
    }
    m_packagePath = folder + QLatin1Char('/') + packageFileName(m_version);
    m_partPath = m_packagePath + QStringLiteral(".part");

    const QFileInfo existing(m_packagePath);
    if (existing.exists() || existing.isSymLink()) {
        if (!m_sha256.isEmpty() && existing.isFile() && !existing.isSymLink()) {
            verifyThen(m_packagePath, [this](bool ok) {
                if (m_cancelled)
                    return;
                if (ok) {
                    qCDebug(lcUpdater) << "[updater]"
                                       << "local file is already complete and verified:" << m_packagePath;
                    emit sigReady(m_packagePath);
                    return;
                }
                QFile::remove(m_packagePath);
                sendRequest();
            });
            return;
        }
        QFile::remove(m_packagePath);
    }
    sendRequest();
}

void UpdateDownload::sendRequest()
{
    auto* file = new QFile(m_partPath, this);
    qint64 offset = file->exists() ? file->size() : 0;
    if (m_length > 0 && offset >= m_length)
        offset = 0;
    if (file->exists())
        qCDebug(lcUpdater) << "[updater]"
                           << "part file found at" << m_partPath << offset;
    QNetworkRequest request = glim_updater::secureRequest(m_url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Accept-Encoding", "identity");
    // Unbuffered: the part file holds every byte received, so a resume after a stall, a cancel or a killed Glim
    // starts where the data ended, and its size on disk is the progress.
    const bool opened = offset < 1 ? file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
                                   : file->open(QIODevice::ReadWrite | QIODevice::Unbuffered) && file->seek(offset);
    if (!opened) {
        GLIM_ERROR(lcUpdater) << "Failed to open part file for writing:" << m_partPath;
        delete file;
        fail(trUpdater("Failed to save download file."));
        return;
    }
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
    m_file = file;
    m_resumeOffset = offset;
    m_bytesWritten = offset;
    m_bytesReceived = offset;
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    qCDebug(lcUpdater) << "[updater]" << m_url << "=>" << m_partPath;

    if (!m_watchdog) {
        m_watchdog = new QTimer(this);
        m_watchdog->setSingleShot(true);
    }
    m_watchdog->disconnect();
    connect(m_watchdog, &QTimer::timeout, this, &UpdateDownload::onStalled);
    m_watchdog->start(m_watchdogMs);

    connect(reply, &QNetworkReply::metaDataChanged, this, &UpdateDownload::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateDownload::onProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &UpdateDownload::onError);
    connect(reply, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
}

void UpdateDownload::onStalled()
{
    qCDebug(lcUpdater) << "[updater]"
                       << "download stalled (watchdog timeout): bytes received" << m_bytesReceived << "bytes written"
                       << m_bytesWritten << "readBufferSize" << (m_reply ? m_reply->readBufferSize() : 0) << "qt"
                       << qVersion() << "http2"
                       << (m_reply && m_reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
    m_stalled = true;
    if (m_reply)
        m_reply->abort();
}

void UpdateDownload::onMetaData()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const int status = statusOf(reply);
    if (status == 416) {
        if (m_resumeOffset <= 0 || m_rangeRestarts >= 1) {
            m_saveFailed = true;
        } else {
            qCDebug(lcUpdater) << "[updater]"
                               << "server returned 416 Range Not Satisfiable, restarting from byte 0";
            ++m_rangeRestarts;
            m_restartFromZero = true;
            m_resumeOffset = m_bytesWritten = m_bytesReceived = 0;
            if (m_file && m_file->resize(0)) {
                m_file->seek(0);
            } else if (m_file) {
                m_file->close();
                m_file->remove();
            }
        }
        reply->abort();
    } else if (status == 200 && m_resumeOffset > 0) {
        qCDebug(lcUpdater) << "[updater]"
                           << "server returned 200 OK, resetting resume offset to 0";
        m_resumeOffset = m_bytesWritten = m_bytesReceived = m_retryMark = 0;
        if (!m_file || !m_file->resize(0) || !m_file->seek(0)) {
            GLIM_ERROR(lcUpdater) << "Failed to resize file to 0:" << m_partPath;
            if (m_file) {
                m_file->close();
                m_file->remove();
            }
            m_saveFailed = true;
            reply->abort();
        }
    }
}

QByteArray UpdateDownload::readBounded(QNetworkReply* reply) const
{
    return reply->read(std::max<qint64>(cap() - m_bytesWritten, 0) + 1);
}

bool UpdateDownload::writeChunk(const QByteArray& data)
{
    // One byte past the cap tells a longer package: nothing beyond is read.
    if (m_bytesWritten + data.size() > cap()) {
        m_tooLong = true;
        return false;
    }
    const qint64 written = m_file->write(data);
    if (written != data.size()) {
        GLIM_ERROR(lcUpdater) << "write() mismatch: " << written << " vs " << data.size();
        m_saveFailed = true;
        return false;
    }
    m_bytesWritten += written;
    return true;
}

void UpdateDownload::onReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    if (m_watchdog)
        m_watchdog->start(m_watchdogMs);
    const int status = statusOf(reply);
    if (status != 200 && status != 206) {
        reply->readAll(); // an error page never reaches the part file
        return;
    }
    if (m_file && m_file->isOpen() && !writeChunk(readBounded(reply)))
        reply->abort();
}

void UpdateDownload::onProgress(qint64 received, qint64 total)
{
    if (m_watchdog)
        m_watchdog->start(m_watchdogMs);
    if (m_bytesWritten - m_retryMark >= 1048576) {
        m_retries = 0;
        m_retryMark = m_bytesWritten;
    }
    if (total > 0)
        m_expectedTotal = total + m_resumeOffset;
    m_bytesReceived = received + m_resumeOffset;
    emit sigProgress(m_bytesReceived, total > 0 ? total + m_resumeOffset : total);
}

void UpdateDownload::onError(QNetworkReply::NetworkError code)
{
    if (m_stalled || m_saveFailed || m_tooLong || code == QNetworkReply::OperationCanceledError)
        return;
    GLIM_ERROR(lcUpdater) << "download error" << code;
}

void UpdateDownload::retryLater(const char* why)
{
    ++m_retries;
    m_retryMark = m_bytesWritten;
    qCDebug(lcUpdater) << "[updater]" << why << m_retries << "of" << kMaxRetries;
    QTimer::singleShot(m_retryDelayMs, this, [this] {
        if (!m_cancelled)
            performDownload(m_url);
    });
}

void UpdateDownload::onFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    if (m_watchdog)
        m_watchdog->stop();
    const int status = statusOf(reply);
    if ((status == 200 || status == 206) && reply->bytesAvailable() > 0 && m_file && m_file->isOpen() &&
        !m_saveFailed && !m_tooLong)
        writeChunk(readBounded(reply));
    if (m_file) {
        if (m_file->isOpen()) {
            m_file->flush();
            m_file->close();
        }
        m_file->deleteLater();
        m_file = nullptr;
    }
    reply->deleteLater();
    if (m_reply == reply)
        m_reply = nullptr;

    if (m_cancelled)
        return;
    if (m_restartFromZero) {
        m_restartFromZero = false;
        qCDebug(lcUpdater) << "[updater]"
                           << "restarting download from byte 0 after 416 Range Not Satisfiable";
        QTimer::singleShot(0, this, [this] {
            if (!m_cancelled)
                performDownload(m_url);
        });
        return;
    }
    if (m_saveFailed) {
        m_saveFailed = false;
        fail(trUpdater("Failed to save download file."));
        return;
    }
    if (m_tooLong) {
        m_tooLong = false;
        GLIM_ERROR(lcUpdater) << "Download longer than expected:" << cap();
        onVerificationFailed(m_length > 0 ? trUpdater("The update package is larger than announced.") : QString());
        return;
    }
    if (m_stalled) {
        m_stalled = false;
        if (m_retries >= kMaxRetries) {
            qCDebug(lcUpdater) << "[updater]"
                               << "download failed after max retries";
            fail(trUpdater("Download stalled. Please check your network or proxy settings."));
        } else {
            retryLater("retrying download, attempt");
        }
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError)
        return;
    if (error != QNetworkReply::NoError) {
        GLIM_ERROR(lcUpdater) << reply->errorString();
        // A redirect to a plain address is refused for good, like a client error.
        const bool final = (status >= 400 && status <= 499) || error == QNetworkReply::InsecureRedirectError ||
                           error == QNetworkReply::TooManyRedirectsError;
        if (final || m_retries >= kMaxRetries)
            fail(trUpdater("Network Error:") + QLatin1Char(' ') + QString::number(int(error)));
        else
            retryLater("retrying download after network error, attempt");
        return;
    }
    const qint64 expected = m_length > 0 ? m_length : m_expectedTotal;
    const qint64 actual = QFileInfo(m_partPath).size();
    if (expected > 0 && actual != expected) {
        GLIM_ERROR(lcUpdater) << "Download size mismatch: actual" << actual << "vs expected" << expected;
        onVerificationFailed();
        return;
    }
    // The feed is signed: a package without its digest is never accepted.
    verifyThen(m_partPath, [this](bool ok) {
        if (m_cancelled)
            return;
        if (!ok) {
            GLIM_ERROR(lcUpdater) << "SHA256 mismatch for downloaded file:" << m_partPath;
            onVerificationFailed();
            return;
        }
        QFile::remove(m_packagePath);
        if (!QFile::rename(m_partPath, m_packagePath)) {
            GLIM_ERROR(lcUpdater) << "Failed to rename" << m_partPath << "to" << m_packagePath;
            fail(trUpdater("Failed to save download file."));
            return;
        }
        emit sigReady(m_packagePath);
    });
}

void UpdateDownload::onVerificationFailed(const QString& reason)
{
    QFile::remove(m_partPath);
    if (m_resumeOffset > 0 && m_retries < kMaxRetries) {
        ++m_retries;
        m_retryMark = 0;
        qCDebug(lcUpdater) << "[updater]"
                           << "retrying from byte 0 after verification failure";
        QTimer::singleShot(m_retryDelayMs, this, [this] {
            if (!m_cancelled)
                performDownload(m_url);
        });
        return;
    }
    QString message = trUpdater("Download verification failed.");
    if (!reason.isEmpty())
        message += QLatin1Char(' ') + reason;
    fail(message);
}

void UpdateDownload::stopRetrying()
{
    m_cancelled = true;
    m_stalled = false;
    m_retries = kMaxRetries;
    if (m_watchdog)
        m_watchdog->stop();
}

void UpdateDownload::cancel()
{
    stopRetrying();
    if (m_reply)
        m_reply->abort(); // the end handler closes and keeps the part file
}

void UpdateDownload::abandon()
{
    stopRetrying();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_file) {
        m_file->close();
        m_file->deleteLater();
        m_file = nullptr;
    }
}
