/*
 * Answers where a package lives and whether a path belongs to it, working on text first and on
 * canonical paths second. normalizePackagePath gives the form that the comparisons use, and its
 * empty result for a blank path makes the checks refuse. validateManagedPluginDirectory builds on
 * it, and managedInstallRoot, packageDirectoryOfPath and packageRootForSettings use that check to
 * choose between a managed folder and a fallback. resolvePackagePath applies the same two steps to
 * paths at any depth below a package root.
 */
#include "plugins/packagepaths.h"

#include "platform/core/locations.h"
#include "plugins/manifestreloadcache.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace glim_plugin {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool isReparsePoint(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString canonical(const QString& path)
{
    return reloadCanonicalPath(path);
}

} // namespace

// Works on the text and resolves no links; a relative path is taken from the current directory.
// /opt/x/../Plugins/ becomes /opt/Plugins, or /opt/plugins where paths ignore case. Use the result
// for comparing, since folding loses the name's real spelling.
QString normalizePackagePath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return {};
    QString p =
        QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath()));
    if (!glim::platform::pathsCaseSensitive())
        p = p.toCaseFolded();
    return p;
}

bool samePackagePath(const QString& a, const QString& b)
{
    const QString na = normalizePackagePath(a);
    // Blank paths never match, not even each other.
    return !na.isEmpty() && na == normalizePackagePath(b);
}

bool isReservedPackageDirName(const QString& name)
{
    return name.trimmed().compare(QLatin1String(".deleted"), Qt::CaseInsensitive) == 0;
}

bool hasReparsePointBetween(const QString& path, const QString& root)
{
    // The walk returns on reaching root before its link test, so root has to be tested here.
    if (isReparsePoint(root) || isReparsePoint(path))
        return true;
    QString current = QFileInfo(path).absoluteFilePath();
    while (!current.isEmpty()) {
        if (samePackagePath(current, root))
            return false;
        const QString parent = parentOf(current);
        // At the file system root the parent equals the current path, which ends the walk. False
        // only means that no link was met, so the checks below settle containment before calling
        // this.
        if (samePackagePath(parent, current))
            return false;
        if (isReparsePoint(current))
            return true;
        current = parent;
    }
    return false;
}

// Climbs past any package or install root to the top of the file system, so links above them count
// as well.
bool pathHasReparsePoint(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    while (!current.isEmpty()) {
        if (isReparsePoint(current))
            return true;
        const QString parent = parentOf(current);
        if (parent == current)
            return false;
        current = parent;
    }
    return false;
}

bool validateManagedPluginDirectory(const QString& directory, const QString& installRoot, QString* error)
{
    if (error)
        error->clear();
    const QString dir = normalizePackagePath(directory);
    const QString root = normalizePackagePath(installRoot);
    if (dir.isEmpty() || root.isEmpty() || dir == root) {
        setError(error, QStringLiteral("Invalid package directory or root."));
        return false;
    }
    const QString name = dir.mid(dir.lastIndexOf(QLatin1Char('/')) + 1);
    if (isReservedPackageDirName(name)) {
        setError(error, QStringLiteral("The directory name '%1' is reserved.").arg(name));
        return false;
    }
    // The parent must be the root itself: with root /p, /p/a/b is refused although it lies inside.
    if (!samePackagePath(parentOf(dir), root)) {
        setError(error, QStringLiteral("A managed plugin must be a direct child of its install root."));
        return false;
    }
    if (hasReparsePointBetween(directory, installRoot)) {
        setError(error, QStringLiteral("Reparse points are not allowed in a managed plugin path."));
        return false;
    }
    // The link walk ignores what lies above the install root, so the real locations are compared
    // too. This needs both folders on disk; one still to be created is accepted on the checks
    // above.
    if (QFileInfo::exists(installRoot) && QFileInfo::exists(directory)) {
        const QString cRoot = canonical(installRoot);
        const QString cDir = canonical(directory);
        if (cRoot.isEmpty() || cDir.isEmpty() || !samePackagePath(parentOf(cDir), cRoot)) {
            setError(error, QStringLiteral("The plugin path cannot be physically contained by its root."));
            return false;
        }
    }
    return true;
}

// The install root counts only when it manages the directory: /p/a with root /p gives the
// canonical /p, while /x/a/b with root /p gives its own parent, /x/a. A blank install root takes
// the same fallback.
QString managedInstallRoot(const QString& directory, const QString& installRoot)
{
    if (!installRoot.trimmed().isEmpty() && validateManagedPluginDirectory(directory, installRoot)) {
        const QString c = canonical(installRoot);
        return c.isEmpty() ? QFileInfo(installRoot).absoluteFilePath() : c;
    }
    return parentOf(directory);
}

QString packageDirectoryOfPath(const QString& path, const QString& installRoot)
{
    const QString p = normalizePackagePath(path);
    const QString root = normalizePackagePath(installRoot);
    if (p.isEmpty() || root.isEmpty() || p == root)
        return {};
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!p.startsWith(prefix))
        return {};
    // The component as written, not folded: the folder is then found by its real name.
    const QString written = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
    // With root /p and path /p/Foo/lib/main.js, removing the prefix /p/ leaves Foo/lib/main.js,
    // whose first section is Foo.
    const QString first = written.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
    // Anything under the reserved folder belongs to no package.
    if (first.isEmpty() || isReservedPackageDirName(first))
        return {};
    const QString candidate = QDir(installRoot).filePath(first);
    // Among other things this refuses a first component that is a link, which could lead out of
    // the install root.
    if (!validateManagedPluginDirectory(candidate, installRoot))
        return {};
    const QString c = canonical(candidate);
    return c.isEmpty() ? QFileInfo(candidate).absoluteFilePath() : c;
}

bool resolvePackagePath(const QString& path, const QString& packageRoot, QString* error)
{
    if (error)
        error->clear();
    if (path.trimmed().isEmpty() || packageRoot.trimmed().isEmpty()) {
        setError(error, QStringLiteral("Path and root must not be empty."));
        return false;
    }
    // Accepts the root itself as well as what lies below it; the added slash keeps /pkgs from
    // matching /pkg.
    auto inside = [](const QString& p, const QString& root) {
        return !p.isEmpty() && !root.isEmpty() &&
               (p == root || p.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')));
    };
    if (!inside(normalizePackagePath(path), normalizePackagePath(packageRoot))) {
        setError(error, QStringLiteral("Path is outside its package root."));
        return false;
    }
    if (hasReparsePointBetween(path, packageRoot)) {
        setError(error, QStringLiteral("Reparse points are not allowed in a package path."));
        return false;
    }
    if (!QFileInfo(packageRoot).isDir()) {
        setError(error, QStringLiteral("Package root is unavailable."));
        return false;
    }
    const QString cRoot = canonical(packageRoot);
    if (cRoot.isEmpty()) {
        setError(error, QStringLiteral("Package root cannot be canonicalized."));
        return false;
    }
    // A path still to be created may have no canonical form, so the nearest ancestor that has one
    // stands for it. The names skipped on the way up were already checked as text.
    QString current = QFileInfo(path).absoluteFilePath();
    QString located;
    while (!current.isEmpty()) {
        located = canonical(current);
        if (!located.isEmpty())
            break;
        const QString parent = parentOf(current);
        if (parent == current)
            break;
        current = parent;
    }
    if (located.isEmpty()) {
        setError(error, QStringLiteral("Path cannot be physically verified."));
        return false;
    }
    // Both sides are canonical here, so a link above the package root changes them alike and
    // causes no refusal.
    if (!inside(normalizePackagePath(located), normalizePackagePath(cRoot))) {
        setError(error, QStringLiteral("Path resolves outside its package root."));
        return false;
    }
    return true;
}

bool isProtectedPackageLocation(const QString& path)
{
    // A blank path counts as protected.
    if (normalizePackagePath(path).isEmpty())
        return true;
    for (QStandardPaths::StandardLocation where :
         {QStandardPaths::DesktopLocation, QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QString place = QStandardPaths::writableLocation(where);
        if (!place.isEmpty() && samePackagePath(path, place))
            return true;
    }
    if (samePackagePath(path, QDir::tempPath()))
        return true;
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (QDir(absolute).isRoot() || absolute == QLatin1String("/"))
        return true;
    // Matches a drive root such as C:/ by its shape.
    return absolute.size() == 3 && absolute.at(1) == QLatin1Char(':') && absolute.at(2) == QLatin1Char('/');
}

QString referencePackageRoot(const ExtensionRegistryReference& reference)
{
    if (reference.executionContract == ExecutionContract::CanonicalV1)
        return reference.packageRoot;
    // The payload is tested before it is read, and a missing "path" key gives an empty string.
    if (reference.executionContract == ExecutionContract::Legacy && reference.legacyPayload &&
        reference.legacyPayload->source == LegacySource::PluginsLocal)
        return reference.legacyPayload->data.value(QStringLiteral("path")).toString();
    return {};
}

QString packageRootForSettings(const ExtensionRegistryReference& reference, const QString& installRoot)
{
    if (reference.executionContract == ExecutionContract::CanonicalV1)
        return reference.packageRoot;
    if (reference.executionContract != ExecutionContract::Legacy || !reference.legacyPayload ||
        reference.legacyPayload->source != LegacySource::PluginsLocal)
        return {};
    const QVariantMap& data = reference.legacyPayload->data;
    const QString packageRoot = data.value(QStringLiteral("package_root")).toString();
    const bool noInstallRoot = installRoot.trimmed().isEmpty();
    // A stored package_root wins when there is no install root to check it against or when it
    // passes that check. Otherwise the folder is worked out from "path".
    if (!packageRoot.trimmed().isEmpty() && (noInstallRoot || validateManagedPluginDirectory(packageRoot, installRoot)))
        return packageRoot;
    const QString path = data.value(QStringLiteral("path")).toString();
    if (!noInstallRoot) {
        const QString dir = packageDirectoryOfPath(path, installRoot);
        if (!dir.isEmpty())
            return dir;
    }
    // The last fallback is the stored path unchanged, which may be empty or lie outside the
    // install root.
    return path;
}

} // namespace glim_plugin
