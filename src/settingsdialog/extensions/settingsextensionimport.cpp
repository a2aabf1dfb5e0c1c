// The coordinator's candidates and its import route: where an added file goes, a manifest imported as a prepared
// candidate, and the candidate list itself (replacement, manifests, cancellation).
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/manifestloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSettings>

namespace {

std::optional<ExtensionRecord> loadManifestAt(const QString& manifestPath, const QString& packageRoot)
{
    ManifestLoadContext context;
    context.manifestPath = manifestPath;
    context.packageRoot = packageRoot;
    context.environment = QProcessEnvironment::systemEnvironment();
    return loadCanonicalManifest(context).record;
}

} // namespace

ExtensionCapability SettingsExtensionCoordinator::capabilityOf(PluginSettingsPage page)
{
    switch (page) {
    case Controls:
        return ExtensionCapability::Control;
    case Properties:
        return ExtensionCapability::Property;
    default:
        return ExtensionCapability::Preview;
    }
}

PluginSettingsPage SettingsExtensionCoordinator::pageForCapabilities(const QSet<ExtensionCapability>& capabilities,
                                                                     PluginSettingsPage page)
{
    if (capabilities.contains(capabilityOf(page)))
        return page;
    for (PluginSettingsPage p : {Viewers, Controls, Properties})
        if (capabilities.contains(capabilityOf(p)))
            return p;
    return page;
}

std::optional<ExtensionRecord> SettingsExtensionCoordinator::preparedManifest(const QString& id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const glim_plugin::PreparedPackage& candidate : m_candidates) {
        const ExtensionRegistryReference& ref = candidate.reference;
        if (ref.id.compare(id, Qt::CaseInsensitive) != 0)
            continue;
        if (std::optional<ExtensionRecord> record =
                loadManifestAt(QDir(ref.packageRoot).filePath(ref.manifestRelativePath), ref.packageRoot))
            return record;
    }
    return std::nullopt;
}

std::optional<ExtensionRecord> SettingsExtensionCoordinator::recordFor(const QString& id) const
{
    if (std::optional<ExtensionRecord> prepared = preparedManifest(id))
        return prepared;
    if (!m_records)
        return std::nullopt;
    for (const ExtensionRecord& record : *m_records)
        if (record.id == id)
            return record;
    return std::nullopt;
}

void SettingsExtensionCoordinator::adoptPreparedPackage(const glim_plugin::PreparedPackage& package)
{
    m_draft.clearPendingDeletion(package.reference.id);
    m_draft.removePackageDeletion(package.packagePath);
    glim_plugin::PreparedPackage adopted = package;
    QSettings* settings = settingsStore();
    for (qsizetype i = 0; i < m_candidates.size();) {
        const glim_plugin::PreparedPackage& match = m_candidates.at(i);
        const bool samePath = match.packagePath == package.packagePath;
        if (!samePath && match.reference.id.compare(package.reference.id, Qt::CaseInsensitive) != 0) {
            ++i;
            continue;
        }
        if (samePath) {
            adopted.ownsDirectory = adopted.ownsDirectory || match.ownsDirectory;
        } else if (match.ownsDirectory && settings) {
            QString error;
            if (!PluginPackageStore(settings).cancelCandidate(match.packagePath, &error))
                qCWarning(lcSettingsDlg) << "[SettingsExtensionCoordinator] replaced candidate cleanup deferred:"
                                         << match.packagePath.directory << error;
        }
        m_candidates.removeAt(i);
    }
    m_candidates.append(adopted);
    for (SettingsPluginPage* page : pages())
        page->refreshCandidates();
}

std::optional<bool> SettingsExtensionCoordinator::prepareImport(const QString& path, PluginSettingsPage page)
{
    const QFileInfo file(path);
    if (file.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0) {
        bool accepted = false;
        emit sigArchiveImportRequested(path, page, accepted);
        return accepted;
    }
    PluginSettingsPage target = page;
    if (const std::optional<ExtensionRecord> record = loadManifestAt(path, file.absolutePath())) {
        target = pageForCapabilities(record->capabilities, page);
    } else {
        // A manifest of the older form (no "schema_version") belongs to the Viewers page.
        // Only a regular file of manifest size is read: a chosen file may be a FIFO or a device.
        QFile json(path);
        if (file.isFile() && file.size() <= kMaxManifestBytes && json.open(QIODevice::ReadOnly)) {
            const QJsonDocument doc = QJsonDocument::fromJson(json.read(kMaxManifestBytes));
            if (doc.isObject() && !doc.object().contains(QLatin1String("schema_version")))
                target = Viewers;
        }
    }
    if (target == page)
        return std::nullopt;
    bool accepted = false;
    emit sigImportRequested(path, target, accepted);
    return accepted;
}

void SettingsExtensionCoordinator::finishImport(const glim_plugin::PreparedPackage& package, PluginSettingsPage page)
{
    adoptPreparedPackage(package);
    emit sigImportMessage(QString(), 0);
    emit sigShowImportedPackage(pageForCapabilities(package.reference.capabilityHints, page), package.reference.id);
}
