/*
 * Streams one package from the network to disk while counting and hashing it, then passes it to
 * the unzip stage. start() opens the file and the request; from there the reply's signals and the
 * watchdog drive the work. Handlers that stop a transfer set m_downloadFailed or m_stalled, log
 * the reason and abort the reply. The abort leads to onDownloadFinished(), the one place where a
 * started transfer is judged and its end reported. A cancel takes the same route, with the task's
 * own flag telling it apart from a failure.
 */
#include "settingsdialog/install/plugindownloadstage.h"
#include "settingsdialog/settingsdlglog.h"

#include "platform/trustedcertificates.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

namespace {

QString trTask(const char* text)
{
    return QCoreApplication::translate("SettingsWndPluginsInstall", text);
}

constexpr int kMaxRedirects = 5;
constexpr qint64 kReadChunk = 64 * 1024;

} // namespace

// The stage holds references into the task instead of copies, and is the task's child, so it must
// not be used once the task's members are gone.
PluginDownloadStage::PluginDownloadStage(PluginInstallerTask& task)
    : QObject(&task), m_task(task), m_request(task.request()), m_limits(task.limits()), m_artifacts(task.artifacts())
{
}

void PluginDownloadStage::start()
{
    if (m_task.cancelRequested())
        return;
    m_task.line(QString());
    m_task.heading(trTask("⬇️ Starting download for %1...").arg(m_request.name));
    const QUrl url(m_request.url_dl, QUrl::TolerantMode);
    const QString fileName = QFileInfo(url.path(QUrl::FullyDecoded)).fileName();
    // A path such as "/files/" has no last part and is refused before a file is created. The name
    // serves only for messages; the file on disk gets a generated one.
    if (fileName.isEmpty()) {
        m_task.line(trTask("The file name %1 is invalid.").arg(fileName));
        emit m_task.sigError();
        return;
    }
    m_task.line(trTask("Preparing to download file: %1").arg(fileName));
    auto* file = new QTemporaryFile(QDir(getAutoDelDirPath()).filePath(QStringLiteral("plugin_XXXXXX.zip")), this);
    // The file has to outlive its QTemporaryFile object, which onDownloadFinished() deletes before
    // the unzip stage reads the package. Each path that gives up the download must therefore
    // remove the file itself.
    file->setAutoRemove(false);
    m_downloadFile = file;
    if (!file->open()) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__
                                 << "Failed to open file for writing:" << file->errorString();
        failDownload(QString(), trTask("Unable to open file for writing: %1").arg(file->errorString()));
        return;
    }
    m_artifacts.packagePath = file->fileName();
    // A package listed with 5000 bytes gets a cap of exactly 5000. With a size of 0 or less the
    // general limit applies.
    m_cap = m_request.size > 0 ? m_request.size : m_limits.maxDownloadBytes;
    m_received = 0;
    m_digest.reset();

    QNetworkRequest request(url);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which gives
    // onRedirected() the chance to refuse it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Asks for the plain bytes. Compressed content would make the counted size and the digest
    // differ from those of the package itself.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setSslConfiguration(glim::platform::trustedSslConfiguration());
    m_stalled = false;

    if (!m_watchdog) {
        m_watchdog = new QTimer(this);
        m_watchdog->setSingleShot(true);
    }
    // The timer is kept between calls, so the old connection is dropped first. A second one would
    // run onStalled() twice for one timeout.
    m_watchdog->disconnect(this);
    connect(m_watchdog, &QTimer::timeout, this, &PluginDownloadStage::onStalled);
    m_watchdog->start(m_limits.stallMs);

    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &PluginDownloadStage::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &PluginDownloadStage::onDownloadProgress);
    connect(m_reply, &QNetworkReply::redirected, this, &PluginDownloadStage::onRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &PluginDownloadStage::onDownloadFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, [](QNetworkReply::NetworkError code) {
        qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                               << "dl errorOccurred"
                               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    });
}

// Relies on the task having set its cancel flag already: abort() brings on onDownloadFinished(),
// which would otherwise report an error. A false return means that no handler will follow, and the
// caller has to clean up and emit the signal itself.
bool PluginDownloadStage::cancel()
{
    if (m_watchdog)
        m_watchdog->stop();
    if (m_reply && m_reply->isRunning()) {
        m_reply->abort();
        return true;
    }
    return false;
}

void PluginDownloadStage::abandon()
{
    if (m_watchdog)
        m_watchdog->stop();
    if (m_reply) {
        // Disconnecting must come before abort(), which emits finished() and would otherwise run
        // the handlers of a task under destruction.
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void PluginDownloadStage::removeFile()
{
    if (!m_downloadFile)
        return;
    const QString name = m_downloadFile->fileName();
    // Closed before removal because Windows does not delete a file that is still open. Deleting
    // the object afterwards also clears the QPointer, so a second call does nothing.
    if (m_downloadFile->isOpen())
        m_downloadFile->close();
    removeOwnedFile(name, getAutoDelDirPath());
    delete m_downloadFile.data();
}

void PluginDownloadStage::onRedirected(const QUrl& url)
{
    if (!m_reply || m_task.cancelRequested() || m_downloadFailed || m_stalled)
        return;
    // Every hop stays on https; a downgrade ends the download here.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        // Set before abort(), since onDownloadFinished() can run inside that call and must find
        // the reason there.
        m_downloadFailed = true;
        m_task.line(trTask("Refused a redirect to an address that is not https: %1").arg(url.toDisplayString()));
        m_reply->abort();
        return;
    }
    emit m_reply->redirectAllowed();
}

// Returns false after it has aborted the reply. The finished handler may have run by then and
// cleared m_reply and m_downloadFile, so a caller must not go on using them.
bool PluginDownloadStage::writeAvailable()
{
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(kReadChunk);
        if (chunk.isEmpty())
            break;
        // Checked before writing, so the file does not grow past the cap: with a cap of 1000 and
        // 900 bytes received, a chunk of 200 is refused whole, while one of 100 still fits.
        if (m_received + chunk.size() > m_cap) {
            m_downloadFailed = true;
            m_task.line(trTask("The download of %1 is larger than its limit of %2 bytes.")
                            .arg(m_request.name, QString::number(m_cap)));
            m_reply->abort();
            return false;
        }
        const qint64 written = m_downloadFile->write(chunk);
        if (written != chunk.size()) {
            m_downloadFailed = true;
            qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__ << "write() mismatch: " << written
                                     << " vs " << chunk.size();
            m_downloadFile->close();
            m_task.line(trTask("Unable to open file for writing: %1").arg(m_downloadFile->errorString()));
            m_reply->abort();
            return false;
        }
        m_received += written;
        // Hashed only after a full write, in the order of arrival, so the digest covers the same
        // bytes as the file.
        m_digest.addData(chunk);
    }
    return true;
}

void PluginDownloadStage::onReadyRead()
{
    if (m_downloadFailed || m_task.cancelRequested() || m_stalled || !m_reply)
        return;
    if (m_watchdog)
        m_watchdog->start(m_limits.stallMs);
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body of an error page or a redirect is read and thrown away, so that it cannot end up in
    // the package file.
    if (status != 200) {
        while (m_reply->bytesAvailable() > 0 && !m_reply->read(kReadChunk).isEmpty()) {
        }
        return;
    }
    if (m_downloadFile && m_downloadFile->isOpen())
        writeAvailable();
}

void PluginDownloadStage::onDownloadProgress(qint64 received, qint64 total)
{
    if (m_downloadFailed || m_task.cancelRequested() || m_stalled)
        return;
    // Progress counts as a sign of life just as data does. The timer measures the silence since
    // the last signal, not the length of the whole download.
    if (m_watchdog)
        m_watchdog->start(m_limits.stallMs);
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "dl progress" << received << total;
    // A length beyond the cap ends the transfer before its body is read.
    if (total > m_cap && m_reply) {
        m_downloadFailed = true;
        m_task.line(trTask("The download of %1 is larger than its limit of %2 bytes.")
                        .arg(m_request.name, QString::number(m_cap)));
        m_reply->abort();
        return;
    }
    // Qt gives -1 when the server states no length. This branch also keeps a total of 0 out of the
    // division below.
    if (total <= 0) {
        m_task.line(trTask("Downloading %1: received %2 bytes").arg(m_request.name, QString::number(received)));
        return;
    }
    // Rounds down: 1500 of 6000 bytes gives 25, and 999 of 1000 gives 99.
    const int percent = int(received * 100 / total);
    emit m_task.sigProgress(plugin_install::Download, percent);
    m_task.line(trTask("Downloading %1: %2% complete (%3 of %4 bytes)")
                    .arg(m_request.name, QString::number(percent), QString::number(received), QString::number(total)));
}

void PluginDownloadStage::onStalled()
{
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "plugin download stalled (watchdog timeout)";
    m_stalled = true;
    m_task.line(
        QStringLiteral("<span style='color:red;'>%1</span>")
            .arg(trTask("⚠️ Download timed out. Please check your network or proxy settings.").toHtmlEscaped()));
    // The abort makes onDownloadFinished() run, which sees m_stalled and fails without a second
    // message.
    if (m_reply)
        m_reply->abort();
}

void PluginDownloadStage::onDownloadFinished()
{
    if (m_watchdog)
        m_watchdog->stop();
    const QString path = m_downloadFile ? m_downloadFile->fileName() : QString();
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "finished" << path;
    QNetworkReply* reply = m_reply;
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    const QNetworkReply::NetworkError error = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    // Data may still be buffered when the reply finishes. It is written before the file is closed,
    // and a failure here sets m_downloadFailed for the test further down.
    if (status == 200 && reply && reply->bytesAvailable() > 0 && m_downloadFile && m_downloadFile->isOpen() &&
        !m_task.cancelRequested() && !m_stalled && !m_downloadFailed)
        writeAvailable();
    if (m_downloadFile) {
        // Closing flushes the buffered writes, which the size test below depends on. Clearing the
        // pointer keeps failDownload() from deleting an object already handed to deleteLater().
        m_downloadFile->close();
        m_downloadFile->deleteLater();
        m_downloadFile = nullptr;
    }
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
        m_reply = nullptr;
    }

    // The order of these tests matters. An abort also leaves an error on the reply, so a cancel is
    // looked for first, then a stall or failure that has already been logged, and only then the
    // reply's own status and error.
    if (m_task.cancelRequested()) {
        removeOwnedFile(path, getAutoDelDirPath());
        m_artifacts.cleanup();
        emit m_task.sigCancelled();
        return;
    }
    if (m_stalled || m_downloadFailed) {
        failDownload(path, QString());
        return;
    }
    // A 404 sets both a status and a network error; testing the status first gives the message
    // "HTTP 404". Without any HTTP answer the status is 0 and the error test below decides, as it
    // does for a 200 that broke off.
    if (status >= 1 && status != 200) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__
                                 << "download failed with HTTP status:" << status;
        failDownload(path,
                     trTask("Failed to download %1: %2").arg(m_request.name, QStringLiteral("HTTP %1").arg(status)));
        return;
    }
    if (error != QNetworkReply::NoError) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__ << "download failed:"
                                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
        failDownload(path, trTask("Failed to download %1: %2").arg(m_request.name, QString::number(int(error))));
        return;
    }
    if (QFileInfo(path).size() <= 0) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__
                                 << "downloaded plugin file is empty:" << path;
        failDownload(path, trTask("Failed to download %1: Empty file.").arg(m_request.name));
        return;
    }
    const QByteArray digest = m_digest.result().toHex();
    // toHex() yields lower case, while the request's digest may be written in upper case.
    if (digest.compare(m_request.sha256.toLatin1(), Qt::CaseInsensitive) != 0) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__ << "digest mismatch" << digest;
        failDownload(path, trTask("The download of %1 does not match its SHA-256 digest.").arg(m_request.name));
        return;
    }
    emit m_task.sigProgress(plugin_install::Download, 100);
    m_task.line(trTask("Download complete for plugin %1").arg(m_request.name));
    m_task.line(trTask("Downloaded file saved to: %1").arg(path));
    m_artifacts.packagePath = path;
    m_task.proceedTo(plugin_install::Unzip);
}

// An empty message means that the reason has been logged already, and an empty path that there is
// no file name to remove. The error signal goes out last, after file and artifacts are dealt with.
void PluginDownloadStage::failDownload(const QString& path, const QString& message)
{
    m_downloadFailed = true;
    if (!message.isEmpty())
        m_task.line(message);
    if (m_downloadFile) {
        if (m_downloadFile->isOpen())
            m_downloadFile->close();
        delete m_downloadFile.data();
    }
    if (!path.isEmpty())
        removeOwnedFile(path, getAutoDelDirPath());
    m_artifacts.cleanup();
    emit m_task.sigError();
}
