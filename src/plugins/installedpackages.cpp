#include "plugins/installedpackages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString canonicalOrClean(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

QString manifestIdOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("id")).toString();
}

} // namespace

InstallRootInventory scanInstalledPackages(const QString& installRoot,
                                           const QList<ExtensionRegistryReference>& references,
                                           const QList<PendingDeletion>& pendingDeletions,
                                           const QList<PackageCandidate>& candidates)
{
    InstallRootInventory inventory;
    if (installRoot.isEmpty() || !QFileInfo(installRoot).isDir())
        return inventory;
    inventory.available = true;
    QStringList skipped;
    for (const PendingDeletion& d : pendingDeletions)
        skipped << canonicalOrClean(d.original.directory);
    for (const PackageCandidate& c : candidates)
        if (c.stage != CandidateStage::Complete)
            skipped << canonicalOrClean(c.path.directory);

    QHash<QString, int> byId;
    const QDir root(installRoot);
    for (const QFileInfo& folder : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (folder.isSymLink())
            continue;
        const QString dir = canonicalOrClean(folder.absoluteFilePath());
        const QString manifest = QDir(dir).filePath(QStringLiteral("plugin.json"));
        if (!QFileInfo(manifest).isFile() || skipped.contains(dir))
            continue;
        InventoryPackage p;
        p.directory = dir;
        p.manifestId = manifestIdOf(manifest);
        for (const ExtensionRegistryReference& ref : references) {
            if (!ref.packageRoot.isEmpty() && canonicalOrClean(ref.packageRoot) == dir) {
                p.reference = ref;
                if (!p.manifestId.isEmpty() && ref.id != p.manifestId)
                    p.diagnostics << QStringLiteral("Committed reference ID does not match package manifest.");
                break;
            }
        }
        if (!p.manifestId.isEmpty()) {
            if (byId.contains(p.manifestId)) {
                const QString text = QStringLiteral("Duplicate package ID '%1' detected.").arg(p.manifestId);
                p.diagnostics << text;
                inventory.packages[byId.value(p.manifestId)].diagnostics << text;
            } else {
                byId.insert(p.manifestId, int(inventory.packages.size()));
            }
        }
        inventory.packages << p;
    }
    return inventory;
}
