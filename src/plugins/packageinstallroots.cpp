/*
 * Resolves the configured install folder and compares other folders with it. The settings are read
 * again on each call, so a changed folder takes effect without a new object.
 */
#include "plugins/packageinstallroots.h"

#include "plugins/packagepaths.h"
#include "settings/plugininstalldir.h"

#include <QFileInfo>

using glim_plugin::PackagePath;

PackageInstallRoots::PackageInstallRoots(const QSettings* settings) : m_settings(settings) {}

QString PackageInstallRoots::configuredInstallRoot() const
{
    const QString configured = pluginInstallDir(m_settings);
    if (configured.isEmpty())
        return {};
    // canonicalFilePath is empty for a folder that doesn't exist yet; the configured text is used
    // then.
    const QString canonical = QFileInfo(configured).canonicalFilePath();
    return glim_plugin::normalizePackagePath(canonical.isEmpty() ? configured : canonical);
}

QStringList PackageInstallRoots::installRoots() const
{
    const QString root = configuredInstallRoot();
    return root.isEmpty() ? QStringList() : QStringList{root};
}

namespace {

// The same folder as written, or once links are resolved.
bool sameRoot(const QString& a, const QString& b)
{
    if (glim_plugin::samePackagePath(a, b))
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    // Without the empty check, two different missing folders would both resolve to empty text and
    // be compared as such.
    return !ca.isEmpty() && glim_plugin::samePackagePath(ca, QFileInfo(b).canonicalFilePath());
}

} // namespace

bool PackageInstallRoots::isInstallRoot(const QString& root) const
{
    const QString configured = configuredInstallRoot();
    return configured.isEmpty() ? !glim_plugin::normalizePackagePath(root).isEmpty() : sameRoot(root, configured);
}

bool PackageInstallRoots::belongsTo(const PackagePath& path, const QString& installRoot)
{
    // Both must hold: the recorded root is this root, and the directory passes the managed
    // directory check against it.
    return sameRoot(path.root, installRoot) && glim_plugin::validateManagedPluginDirectory(path.directory, installRoot);
}
