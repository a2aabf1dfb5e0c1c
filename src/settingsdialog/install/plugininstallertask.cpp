#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/settingsdlglog.h"

#include "platform/trustedcertificates.h"
#include "plugins/packageremovalworker.h"
#include "plugins/pluginpackagestore.h"
#include "settings/settingshelper.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

using plugin_install::Stage;

namespace {

QString trTask(const char* text)
{
    return QCoreApplication::translate("SettingsWndPluginsInstall", text);
}

constexpr int kMaxRedirects = 5;
constexpr qint64 kReadChunk = 64 * 1024;

bool startsWithScheme(const QString& url, QLatin1String scheme)
{
    return url.startsWith(scheme, Qt::CaseInsensitive);
}

bool isSha256Hex(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

} // namespace

QString PluginInstallerTask::stagingRoot()
{
    return QDir(getAutoDelDirPath()).filePath(QStringLiteral("plugin_staging"));
}

PluginInstallerTask::PluginInstallerTask(const PluginInstallRequest& request, const QString& installDir,
                                         QObject* parent)
    : QObject(parent), m_request(request), m_installDir(installDir)
{
    qRegisterMetaType<plugin_install::Stage>("plugin_install::Stage");
    qRegisterMetaType<QList<plugin_install::JsonParseRet>>("QList<plugin_install::JsonParseRet>");
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]" << this;
}

PluginInstallerTask::~PluginInstallerTask()
{
    m_cancelRequested = true;
    if (m_watchdog)
        m_watchdog->stop();
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_zipReader) {
        m_zipReader->disconnect(this);
        m_zipReader->cancel();
        delete m_zipReader.data();
    }
    if (m_addJob)
        handOverToAddJob();
    removeDownloadFile();
    cleanupArtifacts();
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "~" << this;
}

void PluginInstallerTask::heading(const QString& text)
{
    // The task's own headings are its only markup; what they quote from outside is escaped.
    line(QStringLiteral("<h4>%1</h4>").arg(text.toHtmlEscaped()));
}

void PluginInstallerTask::start()
{
    if (m_cancelRequested)
        return;
    proceedTo(plugin_install::Validate);
}

void PluginInstallerTask::proceedTo(Stage stage)
{
    if (m_cancelRequested)
        return;
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "proceedTo" << int(stage);
    m_stage = stage;
    switch (stage) {
    case plugin_install::Validate:
        startValidate();
        break;
    case plugin_install::Download:
        startDownload();
        break;
    case plugin_install::Unzip:
        startUnzip();
        break;
    case plugin_install::Add:
        startAddData();
        break;
    }
}

void PluginInstallerTask::startValidate()
{
    if (m_cancelRequested)
        return;
    heading(trTask("🔍 Validating install path for %1...").arg(m_request.name));
    emit sigProgress(plugin_install::Validate, 100);
    if (m_installDir.isEmpty() || !isDirWritable(m_installDir)) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__ << "install dir not writable"
                                 << m_installDir;
        line(trTask("Cannot write to the plugin installation directory: %1.").arg(m_installDir));
        emit sigError();
        return;
    }
    const QString source = m_request.url_dl;
    if (startsWithScheme(source, QLatin1String("http://"))) {
        line(trTask("Only https addresses are downloaded: %1").arg(source));
        emit sigError();
        return;
    }
    if (startsWithScheme(source, QLatin1String("https://"))) {
        if (!isSha256Hex(m_request.sha256)) {
            line(trTask("The catalog gives no SHA-256 digest for %1.").arg(m_request.name));
            emit sigError();
            return;
        }
        m_isRemote = true;
        proceedTo(plugin_install::Download);
        return;
    }
    m_isRemote = false;
    m_packagePath =
        startsWithScheme(source, QLatin1String("file://")) ? QUrl(source, QUrl::TolerantMode).toLocalFile() : source;
    proceedTo(plugin_install::Unzip);
}

void PluginInstallerTask::cancel()
{
    if (m_cancelRequested)
        return;
    m_cancelRequested = true;
    heading(trTask("🚫 Installation cancelled."));
    if (m_watchdog)
        m_watchdog->stop();
    bool completedElsewhere = false;
    if (m_reply && m_reply->isRunning()) {
        m_reply->abort(); // the finished handler completes the cancellation
        completedElsewhere = true;
    }
    if (m_stage == plugin_install::Unzip && m_zipReader) {
        m_zipReader->cancel(); // so does the reader's cancelled signal
        completedElsewhere = true;
    }
    if (m_stage == plugin_install::Add && m_addJob) {
        setAddJobCancelled(); // and the add stage's answer
        completedElsewhere = true;
    }
    if (completedElsewhere)
        return;
    removeDownloadFile();
    cleanupArtifacts();
    emit sigCancelled();
}

void PluginInstallerTask::removeDownloadFile()
{
    if (!m_downloadFile)
        return;
    const QString name = m_downloadFile->fileName();
    if (m_downloadFile->isOpen())
        m_downloadFile->close();
    removeOwnedFile(name, getAutoDelDirPath());
    delete m_downloadFile.data();
}

void PluginInstallerTask::cleanupArtifacts()
{
    // The folders go to a worker: a large package on a slow disk must not hold the dialog.
    if (m_deployed && !m_deployedDir.isEmpty() && QFileInfo::exists(m_deployedDir)) {
        SettingsHelper* helper = SettingsHelper::instance();
        bool journalled = false;
        if (helper->mainStore()) {
            PluginPackageStore store(helper->mainStore());
            journalled =
                cancelCandidateNow(store, glim_plugin::PackagePath::withFields(m_installDir, m_deployedDir), nullptr);
        }
        if (!journalled)
            PackageRemovalWorker::removeDirLater(m_deployedDir, m_installDir);
        m_deployedDir.clear();
        m_deployed = false;
    }
    if (!m_stagingDir.isEmpty() && QFileInfo::exists(m_stagingDir)) {
        PackageRemovalWorker::removeDirLater(m_stagingDir, getAutoDelDirPath());
        m_stagingDir.clear();
    }
    if (m_isRemote && !m_packagePath.isEmpty()) {
        removeOwnedFile(m_packagePath, getAutoDelDirPath());
        m_packagePath.clear();
    }
}

bool PluginInstallerTask::cancelCandidateNow(PluginPackageStore& store, const glim_plugin::PackagePath& path,
                                             QString* error)
{
    return cancelCandidateIn(store, m_installDir, path, error);
}

bool PluginInstallerTask::cancelCandidateIn(PluginPackageStore& store, const QString& installDir,
                                            const glim_plugin::PackagePath& path, QString* error)
{
    if (!store.cancelCandidate(path, error))
        return false;
    // The folder is brand new and referenced by nothing: its journalled removal starts at once, on a worker.
    PackageRemovalWorker::removeCandidate(store, installDir, path);
    return true;
}

// ---- Download --------------------------------------------------------------------------------------------------

void PluginInstallerTask::startDownload()
{
    if (m_cancelRequested)
        return;
    line(QString());
    heading(trTask("⬇️ Starting download for %1...").arg(m_request.name));
    const QUrl url(m_request.url_dl, QUrl::TolerantMode);
    const QString fileName = QFileInfo(url.path(QUrl::FullyDecoded)).fileName();
    if (fileName.isEmpty()) {
        line(trTask("The file name %1 is invalid.").arg(fileName));
        emit sigError();
        return;
    }
    line(trTask("Preparing to download file: %1").arg(fileName));
    auto* file = new QTemporaryFile(QDir(getAutoDelDirPath()).filePath(QStringLiteral("plugin_XXXXXX.zip")), this);
    file->setAutoRemove(false);
    m_downloadFile = file;
    if (!file->open()) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__
                                 << "Failed to open file for writing:" << file->errorString();
        failDownload(QString(), trTask("Unable to open file for writing: %1").arg(file->errorString()));
        return;
    }
    m_packagePath = file->fileName();
    m_cap = m_request.size > 0 ? m_request.size : m_limits.maxDownloadBytes;
    m_received = 0;
    m_digest.reset();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setSslConfiguration(glim::platform::trustedSslConfiguration());
    m_stalled = false;

    if (!m_watchdog) {
        m_watchdog = new QTimer(this);
        m_watchdog->setSingleShot(true);
    }
    m_watchdog->disconnect(this);
    connect(m_watchdog, &QTimer::timeout, this, &PluginInstallerTask::onStalled);
    m_watchdog->start(m_limits.stallMs);

    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &PluginInstallerTask::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &PluginInstallerTask::onDownloadProgress);
    connect(m_reply, &QNetworkReply::redirected, this, &PluginInstallerTask::onRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &PluginInstallerTask::onDownloadFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, [](QNetworkReply::NetworkError code) {
        qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                               << "dl errorOccurred"
                               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    });
}

void PluginInstallerTask::onRedirected(const QUrl& url)
{
    if (!m_reply || m_cancelRequested || m_downloadFailed || m_stalled)
        return;
    // Every hop stays on https; a downgrade ends the download here.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        m_downloadFailed = true;
        line(trTask("Refused a redirect to an address that is not https: %1").arg(url.toDisplayString()));
        m_reply->abort();
        return;
    }
    emit m_reply->redirectAllowed();
}

bool PluginInstallerTask::writeAvailable()
{
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(kReadChunk);
        if (chunk.isEmpty())
            break;
        if (m_received + chunk.size() > m_cap) {
            m_downloadFailed = true;
            line(trTask("The download of %1 is larger than its limit of %2 bytes.")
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
            line(trTask("Unable to open file for writing: %1").arg(m_downloadFile->errorString()));
            m_reply->abort();
            return false;
        }
        m_received += written;
        m_digest.addData(chunk);
    }
    return true;
}

void PluginInstallerTask::onReadyRead()
{
    if (m_downloadFailed || m_cancelRequested || m_stalled || !m_reply)
        return;
    if (m_watchdog)
        m_watchdog->start(m_limits.stallMs);
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        while (m_reply->bytesAvailable() > 0 && !m_reply->read(kReadChunk).isEmpty()) {
        }
        return;
    }
    if (m_downloadFile && m_downloadFile->isOpen())
        writeAvailable();
}

void PluginInstallerTask::onDownloadProgress(qint64 received, qint64 total)
{
    if (m_downloadFailed || m_cancelRequested || m_stalled)
        return;
    if (m_watchdog)
        m_watchdog->start(m_limits.stallMs);
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "dl progress" << received << total;
    // A length beyond the cap ends the transfer before its body is read.
    if (total > m_cap && m_reply) {
        m_downloadFailed = true;
        line(trTask("The download of %1 is larger than its limit of %2 bytes.")
                 .arg(m_request.name, QString::number(m_cap)));
        m_reply->abort();
        return;
    }
    if (total <= 0) {
        line(trTask("Downloading %1: received %2 bytes").arg(m_request.name, QString::number(received)));
        return;
    }
    const int percent = int(received * 100 / total);
    emit sigProgress(plugin_install::Download, percent);
    line(trTask("Downloading %1: %2% complete (%3 of %4 bytes)")
             .arg(m_request.name, QString::number(percent), QString::number(received), QString::number(total)));
}

void PluginInstallerTask::onStalled()
{
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "plugin download stalled (watchdog timeout)";
    m_stalled = true;
    line(QStringLiteral("<span style='color:red;'>%1</span>")
             .arg(trTask("⚠️ Download timed out. Please check your network or proxy settings.").toHtmlEscaped()));
    if (m_reply)
        m_reply->abort();
}

void PluginInstallerTask::onDownloadFinished()
{
    if (m_watchdog)
        m_watchdog->stop();
    const QString path = m_downloadFile ? m_downloadFile->fileName() : QString();
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "finished" << path;
    QNetworkReply* reply = m_reply;
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    const QNetworkReply::NetworkError error = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    if (status == 200 && reply && reply->bytesAvailable() > 0 && m_downloadFile && m_downloadFile->isOpen() &&
        !m_cancelRequested && !m_stalled && !m_downloadFailed)
        writeAvailable();
    if (m_downloadFile) {
        m_downloadFile->close();
        m_downloadFile->deleteLater();
        m_downloadFile = nullptr;
    }
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
        m_reply = nullptr;
    }

    if (m_cancelRequested) {
        removeOwnedFile(path, getAutoDelDirPath());
        cleanupArtifacts();
        emit sigCancelled();
        return;
    }
    if (m_stalled || m_downloadFailed) {
        failDownload(path, QString());
        return;
    }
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
    if (digest.compare(m_request.sha256.toLatin1(), Qt::CaseInsensitive) != 0) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__ << "digest mismatch" << digest;
        failDownload(path, trTask("The download of %1 does not match its SHA-256 digest.").arg(m_request.name));
        return;
    }
    emit sigProgress(plugin_install::Download, 100);
    line(trTask("Download complete for plugin %1").arg(m_request.name));
    line(trTask("Downloaded file saved to: %1").arg(path));
    m_packagePath = path;
    proceedTo(plugin_install::Unzip);
}

void PluginInstallerTask::failDownload(const QString& path, const QString& message)
{
    m_downloadFailed = true;
    if (!message.isEmpty())
        line(message);
    if (m_downloadFile) {
        if (m_downloadFile->isOpen())
            m_downloadFile->close();
        delete m_downloadFile.data();
    }
    if (!path.isEmpty())
        removeOwnedFile(path, getAutoDelDirPath());
    cleanupArtifacts();
    emit sigError();
}
