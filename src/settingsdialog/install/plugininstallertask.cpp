/*
 * Drives one installation through validate, download, unzip and add. proceedTo() is the single
 * switch between stages: it records the current one and starts it, and the download stage calls
 * back into it when its work is done. A local package skips the download. The stages share the
 * task's request, limits and artifacts, and the cancel flag, once set, stops any further stage
 * from starting. Whoever finishes a cancel emits sigCancelled(), either a stage or cancel()
 * itself.
 */
#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/install/pluginaddstage.h"
#include "settingsdialog/install/plugindownloadstage.h"
#include "settingsdialog/install/pluginunzipstage.h"
#include "settingsdialog/settingsdlglog.h"

#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

using plugin_install::Stage;

namespace {

QString trTask(const char* text)
{
    return QCoreApplication::translate("SettingsWndPluginsInstall", text);
}

bool startsWithScheme(const QString& url, QLatin1String scheme)
{
    return url.startsWith(scheme, Qt::CaseInsensitive);
}

bool isSha256Hex(const QString& text)
{
    // Accepts upper and lower case digits, which the download stage allows for when it compares.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

} // namespace

QString PluginInstallerTask::stagingRoot()
{
    // Lies inside the auto-delete folder, the root that the artifacts' cleanup passes along when
    // it has a staging folder removed.
    return QDir(getAutoDelDirPath()).filePath(QStringLiteral("plugin_staging"));
}

PluginInstallerTask::PluginInstallerTask(const PluginInstallRequest& request, const QString& installDir,
                                         QObject* parent)
    : QObject(parent), m_request(request), m_installDir(installDir), m_artifacts(installDir),
      m_download(new PluginDownloadStage(*this)), m_unzip(new PluginUnzipStage(*this)), m_add(new PluginAddStage(*this))
{
    // Queued connections can carry these types only once they are registered under the names used
    // in the signals.
    qRegisterMetaType<plugin_install::Stage>("plugin_install::Stage");
    qRegisterMetaType<QList<plugin_install::JsonParseRet>>("QList<plugin_install::JsonParseRet>");
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]" << this;
}

PluginInstallerTask::~PluginInstallerTask()
{
    // The flag is set first so that nothing called below can start another stage. The stages let
    // go of their work before the artifacts are cleaned up, and all of it happens in this body,
    // while the members they refer to still exist.
    m_cancelRequested = true;
    m_download->abandon();
    m_unzip->abandon();
    m_add->handOver();
    m_download->removeFile();
    m_artifacts.cleanup();
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "~" << this;
}

const std::optional<ExtensionRecord>& PluginInstallerTask::preparedManifest() const
{
    return m_add->preparedManifest();
}

bool PluginInstallerTask::cancelCandidateIn(PluginPackageStore& store, const QString& installDir,
                                            const glim_plugin::PackagePath& path, QString* error)
{
    return PluginInstallArtifacts::cancelCandidateIn(store, installDir, path, error);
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
    // Stored before the stage starts, because a stage may move on to the next one within its own
    // start call, and cancel() relies on the value.
    m_stage = stage;
    switch (stage) {
    case plugin_install::Validate:
        startValidate();
        break;
    case plugin_install::Download:
        m_download->start();
        break;
    case plugin_install::Unzip:
        m_unzip->start();
        break;
    case plugin_install::Add:
        m_add->start();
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
        // Checked before any transfer, since a download without a usable digest could not be
        // accepted at its end.
        if (!isSha256Hex(m_request.sha256)) {
            line(trTask("The catalog gives no SHA-256 digest for %1.").arg(m_request.name));
            emit sigError();
            return;
        }
        // Marks the archive as one that cleanup may delete. It must be false for a local source,
        // or the user's own file would be removed.
        m_artifacts.isRemote = true;
        proceedTo(plugin_install::Download);
        return;
    }
    m_artifacts.isRemote = false;
    // A source without one of these schemes, such as "C:/tools/a.zip", is used as a path just as
    // it stands.
    m_artifacts.packagePath =
        startsWithScheme(source, QLatin1String("file://")) ? QUrl(source, QUrl::TolerantMode).toLocalFile() : source;
    proceedTo(plugin_install::Unzip);
}

void PluginInstallerTask::cancel()
{
    if (m_cancelRequested)
        return;
    // Set before the stages are asked, because the download's finished handler can run inside
    // m_download->cancel() and reads this flag.
    m_cancelRequested = true;
    heading(trTask("🚫 Installation cancelled."));
    bool completedElsewhere = false;
    if (m_download->cancel()) // the finished handler completes the cancellation
        completedElsewhere = true;
    if (m_stage == plugin_install::Unzip && m_unzip->cancel()) // so does the reader's cancelled signal
        completedElsewhere = true;
    if (m_stage == plugin_install::Add && m_add->cancel()) // and the add stage's answer
        completedElsewhere = true;
    if (completedElsewhere)
        return;
    // Reached when no stage has anything running that would answer later, so the task cleans up
    // and reports the cancel itself. Doing so in the other case as well would emit sigCancelled()
    // twice.
    m_download->removeFile();
    m_artifacts.cleanup();
    emit sigCancelled();
}
