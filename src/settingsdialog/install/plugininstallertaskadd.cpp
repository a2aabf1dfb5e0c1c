// The unzip and add stages of PluginInstallerTask.
#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/install/pluginlegacymanifest.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/manifestloader.h"
#include "plugins/packagefilemodes.h"
#include "plugins/packagepaths.h"
#include "plugins/pluginpackagestore.h"
#include "services/buildinfo.h"
#include "settings/settingshelper.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QVersionNumber>

namespace {

QString trTask(const char* text)
{
    return QCoreApplication::translate("SettingsWndPluginsInstall", text);
}

QSettings* mainStore()
{
    SettingsHelper* helper = SettingsHelper::instance();
    return helper ? helper->mainStore() : nullptr;
}

} // namespace

void PluginInstallerTask::startUnzip()
{
    if (m_cancelRequested)
        return;
    line(QString());
    heading(trTask("📦 Starting to unzip plugin %1...").arg(m_request.name));
    if (m_packagePath.isEmpty() || !QFileInfo::exists(m_packagePath)) {
        line(trTask("Plugin package not found: %1").arg(m_packagePath));
        cleanupArtifacts();
        emit sigError();
        return;
    }
    const QString root = stagingRoot();
    QDir().mkpath(root);
    m_stagingDir = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!glim_plugin::PackageFileModes::makePath(m_stagingDir)) {
        line(trTask("Failed to create staging directory: %1").arg(m_stagingDir));
        cleanupArtifacts();
        emit sigError();
        return;
    }
    if (m_zipReader) {
        m_zipReader->disconnect(this);
        delete m_zipReader.data();
    }
    m_zipReader = new glim_plugin::PluginZipReader(this);
    connect(m_zipReader, &glim_plugin::PluginZipReader::inspected, this, &PluginInstallerTask::onInspected);
    connect(m_zipReader, &glim_plugin::PluginZipReader::extracted, this, &PluginInstallerTask::onExtracted);
    connect(m_zipReader, &glim_plugin::PluginZipReader::failed, this, &PluginInstallerTask::onUnzipFailed);
    connect(m_zipReader, &glim_plugin::PluginZipReader::cancelled, this, &PluginInstallerTask::onUnzipCancelled);
    emit sigProgress(plugin_install::Unzip, 10);
    m_zipReader->readInventory(m_packagePath);
}

void PluginInstallerTask::onInspected(const glim_plugin::ZipInventory& inventory)
{
    if (m_cancelRequested || !m_zipReader)
        return;
    emit sigProgress(plugin_install::Unzip, 30);
    line(trTask("Archive inspected. Extracting entries..."));
    m_zipReader->extract(m_packagePath, inventory, {stagingRoot(), m_stagingDir});
}

void PluginInstallerTask::onExtracted()
{
    if (m_cancelRequested)
        return;
    if (m_zipReader) {
        m_zipReader->deleteLater();
        m_zipReader = nullptr;
    }
    emit sigProgress(plugin_install::Unzip, 100);
    line(trTask("Unzip complete for %1.").arg(m_request.name));
    proceedTo(plugin_install::Add);
}

void PluginInstallerTask::onUnzipFailed(const QString& error)
{
    if (m_cancelRequested)
        return;
    line(trTask("Unzip failed for %1: %2.").arg(m_request.name, error));
    cleanupArtifacts();
    emit sigError();
}

void PluginInstallerTask::onUnzipCancelled()
{
    cleanupArtifacts();
    emit sigCancelled();
}

void PluginInstallerTask::startAddData()
{
    if (m_cancelRequested)
        return;
    line(QString());
    heading(trTask("🧩 Adding plugin %1 to Glim...").arg(m_request.name));
    emit sigProgress(plugin_install::Add, 0);
    auto fail = [this](const QString& text) {
        line(text);
        cleanupArtifacts();
        emit sigError();
    };
    if (m_stagingDir.isEmpty() || !QFileInfo(m_stagingDir).isDir())
        return fail(trTask("Plugin staging folder not found."));
    emit sigProgress(plugin_install::Add, 10);

    QString manifest = QDir(m_stagingDir).filePath(QStringLiteral("plugin.json"));
    int hits = 0;
    QDirIterator it(m_stagingDir, {QStringLiteral("plugin.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (++hits == 1)
            manifest = path;
    }
    if (hits >= 2)
        return fail(trTask("Multiple plugin manifests detected; this package structure is unsupported."));
    const QFileInfo manifestInfo(manifest);
    if (hits == 0 || !manifestInfo.isFile() || manifestInfo.isSymLink())
        return fail(trTask("Plugin manifest not found in package."));
    QByteArray content;
    QFile file(manifest);
    if (manifestInfo.size() <= kMaxManifestBytes && file.open(QIODevice::ReadOnly | QIODevice::Text))
        content = file.read(kMaxManifestBytes);
    file.close();
    const QJsonDocument doc = QJsonDocument::fromJson(content);
    if (!doc.isObject())
        return fail(trTask("Invalid plugin manifest."));

    QList<plugin_install::JsonParseRet> results;
    const bool added = doc.object().contains(QStringLiteral("schema_version")) ? addCanonical(manifest, results)
                                                                               : addLegacy(manifest, results);
    if (!added)
        return;
    if (m_cancelRequested) {
        cleanupArtifacts();
        emit sigCancelled();
        return;
    }
    if (!m_stagingDir.isEmpty() && QFileInfo::exists(m_stagingDir)) {
        removeOwnedDir(m_stagingDir, getAutoDelDirPath());
        m_stagingDir.clear();
    }
    if (m_isRemote && !m_packagePath.isEmpty()) {
        const bool removed = removeOwnedFile(m_packagePath, getAutoDelDirPath());
        line(
            trTask("Moving archive to trash: %1").arg(removed ? QStringLiteral("Success") : QStringLiteral("Failure")));
        m_packagePath.clear();
    }
    emit sigProgress(plugin_install::Add, 100);
    emit sigFinished(results);
}

bool PluginInstallerTask::addCanonical(const QString& manifestPath, QList<plugin_install::JsonParseRet>& results)
{
    auto fail = [this](const QString& text) {
        line(text);
        cleanupArtifacts();
        emit sigError();
        return false;
    };
    QFile file(manifestPath);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    const QString minimum = QJsonDocument::fromJson(file.read(kMaxManifestBytes))
                                .object()
                                .value(QStringLiteral("appMinVersion"))
                                .toString();
    const QString current = buildinfo::version();
    if (!minimum.isEmpty() && QVersionNumber::fromString(minimum) > QVersionNumber::fromString(current))
        return fail(QStringLiteral("Extension requires Glim %1 or later (current: %2)").arg(minimum, current));
    QSettings* settings = mainStore();
    if (!settings)
        return fail(trTask("Plugin settings are unavailable."));
    PluginPackageStore store(settings);
    PluginPackageDeployer deployer(&store);
    glim_plugin::PreparedPackage prepared;
    QString deployError;
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "preparation started: manifest=" << manifestPath;
    if (!deployer.prepare(
            manifestPath, m_installDir, [this] { return m_cancelRequested; }, &prepared, &deployError)) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] preparation failed: manifest=" << manifestPath
                                 << "deployError=" << deployError;
        return fail(trTask("Failed to deploy package: %1").arg(deployError));
    }
    bool accepted = false;
    emit sigPrepared(prepared, accepted);
    if (!accepted) {
        QString cancelError;
        cancelCandidateNow(store, prepared.packagePath, &cancelError);
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] preparation rejected/cancelled: id=" << prepared.reference.id
                                 << "candidate=" << prepared.packagePath.directory << "cancelError=" << cancelError;
        line(trTask("Canonical manifest could not be staged for Settings."));
        if (!cancelError.isEmpty())
            line(cancelError);
        emit sigError();
        return false;
    }
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "preparation finished: id=" << prepared.reference.id
                           << "candidate=" << prepared.packagePath.directory;
    line(trTask("Canonical manifest imported."));
    plugin_install::JsonParseRet ret;
    const QString name =
        prepared.reference.displayName.isEmpty() ? prepared.reference.id : prepared.reference.displayName;
    ret.data.insert(QStringLiteral("name"), name);
    results << ret;
    return true;
}

bool PluginInstallerTask::copyStagingTree(const QString& destination)
{
    QString error;
    // The copy takes content only: a link or a special file anywhere refuses the package.
    if (!PluginPackageDeployer::copyPackageTree(
            m_stagingDir, destination, [this] { return m_cancelRequested; }, &error)) {
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] ERROR" << __LINE__ << "legacy copy failed:" << error;
        line(error);
        return false;
    }
    return true;
}

bool PluginInstallerTask::addLegacy(const QString& manifestPath, QList<plugin_install::JsonParseRet>& results)
{
    QSettings* settings = mainStore();
    if (!settings) {
        emit sigError();
        return false;
    }
    const QString folder =
        QDir(QFileInfo(m_installDir).absoluteFilePath())
            .filePath(QStringLiteral("legacy_%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    PluginPackageStore store(settings);
    PackageCandidate candidate;
    candidate.sessionId = QUuid::createUuid();
    candidate.path = {m_installDir, folder};
    QString error;
    if (!glim_plugin::validateManagedPluginDirectory(folder, m_installDir, &error) ||
        !store.addCandidate(candidate, &error)) {
        emit sigError(error);
        return false;
    }
    m_deployedDir = folder;
    m_deployed = true;
    auto fail = [this](const QString& message = QString()) {
        cleanupArtifacts();
        emit sigError(message);
        return false;
    };
    if (!glim_plugin::PackageFileModes::makePath(folder) || !copyStagingTree(folder))
        return fail();
    const QString deployedManifest = QDir(folder).filePath(QDir(m_stagingDir).relativeFilePath(manifestPath));
    glim_plugin::PackageFileModes::markManifestExecutables(deployedManifest, folder);
    const plugin_install::JsonParseRet parsed = parseLegacyManifest(deployedManifest);
    for (const QString& l : parsed.lines)
        line(l);
    if (!parsed.error.isEmpty())
        return fail();
    if (!store.updateCandidate(candidate, &error))
        return fail(error);
    glim_plugin::PreparedPackage prepared;
    prepared.packagePath = {m_installDir, folder};
    prepared.reference.executionContract = ExecutionContract::Legacy;
    prepared.reference.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, -1, parsed.data};
    prepared.ownsDirectory = true;
    bool accepted = false;
    emit sigPrepared(prepared, accepted);
    if (!accepted) {
        line(trTask("Failed to add plugin: %1").arg(parsed.data.value(QStringLiteral("name")).toString()));
        return fail();
    }
    m_deployed = false;
    results << parsed;
    return true;
}
