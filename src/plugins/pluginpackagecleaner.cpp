#include "plugins/pluginpackagecleaner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace glim_plugin {

namespace {

QString canonicalOrClean(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

} // namespace

PluginPackageCleaner::PluginPackageCleaner(Operations operations) : m_ops(std::move(operations))
{
    if (!m_ops.exists)
        m_ops.exists = [](const QString& p) { return QFileInfo::exists(p); };
    if (!m_ops.removeRecursively)
        m_ops.removeRecursively = [](const QString& p) { return QDir(p).removeRecursively(); };
    if (!m_ops.moveToTrash)
        m_ops.moveToTrash = [](const QString& p) { return QFile::moveToTrash(p); };
    if (!m_ops.rename)
        m_ops.rename = [](const QString& a, const QString& b) { return QDir().rename(a, b); };
}

bool PluginPackageCleaner::cleanCandidate(const QString& candidateDirectory,
                                          const QList<ExtensionRegistryReference>& references,
                                          const QStringList& retainedPackages, PluginPackageStore& store,
                                          QStringList* errors)
{
    auto fail = [errors](const QString& text) {
        if (errors)
            errors->append(text);
        return false;
    };
    if (!m_ops.exists(candidateDirectory))
        return true;
    const QString dir = canonicalOrClean(candidateDirectory);
    for (const ExtensionRegistryReference& ref : references)
        if (!ref.packageRoot.isEmpty() && canonicalOrClean(ref.packageRoot) == dir)
            return true; // committed: the package stays
    for (const QString& retained : retainedPackages)
        if (canonicalOrClean(retained) == dir)
            return true; // still loaded by the runtime
    // Only a recorded, declined candidate that lies directly in its install root is removed.
    for (const PackageCandidate& c : store.readCandidates()) {
        if (canonicalOrClean(c.path.directory) != dir || c.stage != CandidateStage::CancelledPendingCleanup)
            continue;
        if (QFileInfo(dir).dir().absolutePath() != canonicalOrClean(c.path.root) || QFileInfo(dir).isSymLink())
            return fail(QStringLiteral("A managed plugin must be a direct child of its install root."));
        if (!store.canWrite())
            return fail(QStringLiteral("Plugin package writes are blocked pending recovery."));
        if (!m_ops.removeRecursively(dir))
            return fail(QStringLiteral("Failed to remove plugin package %1.").arg(dir));
        return true;
    }
    return true;
}

} // namespace glim_plugin
