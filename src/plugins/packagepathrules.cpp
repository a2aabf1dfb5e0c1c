/*
 * Decides whether a path may be treated as a package folder or as something inside one, first on
 * its normalised text and then on the disk. validateManagedDirectory accepts only a direct child
 * of the install root, while resolve also accepts the package root itself and paths at greater
 * depth. Both settle containment on the text before they walk up looking for links, since that
 * walk alone can't prove it. The class keeps no state; a refusal by either returns false and puts
 * the reason in the optional error string.
 */
#include "plugins/packagepathrules.h"

#include "plugins/extensionregistryreference.h"
#include "utilities/ownedremoval.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace glim_plugin {

namespace {

const QString kReserved = QStringLiteral(".deleted");

QString parentOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

bool isLink(const QString& path)
{
    return isReparsePoint(path);
}

} // namespace

QString PackagePathRules::normalize(const QString& path)
{
    return normalizeRemovalPath(path);
}

bool PackagePathRules::same(const QString& a, const QString& b)
{
    const QString na = normalize(a);
    return !na.isEmpty() && na == normalize(b);
}

bool PackagePathRules::isBelow(const QString& path, const QString& root)
{
    const QString p = normalize(path);
    const QString r = normalize(root);
    if (p.isEmpty() || r.isEmpty())
        return false;
    // The added slash stops a sibling from matching: with root /pkg, /pkgs/a fails but /pkg/a
    // passes. A root such as / already ends in a slash, and there p != r is what excludes the root
    // itself.
    return p.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/')) && p != r;
}

bool PackagePathRules::isReservedDirName(const QString& name)
{
    return name.trimmed().compare(kReserved, Qt::CaseInsensitive) == 0;
}

bool PackagePathRules::validateManagedDirectory(const QString& directory, const QString& installRoot, QString* error)
{
    if (error)
        error->clear();
    // Returns false so that a check can store its reason and refuse in one statement.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString d = normalize(directory);
    const QString r = normalize(installRoot);
    if (d.isEmpty() || r.isEmpty() || d == r)
        return fail(QStringLiteral("Invalid package directory or root."));
    const QString last = d.mid(d.lastIndexOf(QLatin1Char('/')) + 1);
    if (isReservedDirName(last))
        return fail(QStringLiteral("The directory name '%1' is reserved.").arg(last.toCaseFolded()));
    // With root /plugins, /plugins/a passes and /plugins/a/b is refused, as its parent is
    // /plugins/a.
    if (!same(parentOf(d), r))
        return fail(QStringLiteral("A managed plugin must be a direct child of its install root."));
    if (hasReparsePointBetween(directory, installRoot))
        return fail(QStringLiteral("Reparse points are not allowed in a managed plugin path."));
    // canonicalFilePath is empty for something that doesn't exist, so a folder not yet created is
    // judged by the checks above alone.
    if (QFileInfo::exists(directory) && QFileInfo::exists(installRoot)) {
        const QString cd = QFileInfo(directory).canonicalFilePath();
        const QString cr = QFileInfo(installRoot).canonicalFilePath();
        if (cd.isEmpty() || cr.isEmpty() || !same(parentOf(cd), cr))
            return fail(QStringLiteral("The plugin path cannot be physically contained by its root."));
    }
    return true;
}

bool PackagePathRules::hasReparsePointBetween(const QString& path, const QString& root)
{
    // Tested up front because the loop returns on reaching root without testing it.
    if (isLink(root) || isLink(path))
        return true;
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!current.isEmpty()) {
        if (same(current, root))
            return false;
        if (isLink(current))
            return true;
        const QString parent = parentOf(current);
        // The parent of a file system root is itself, which ends the walk. False then means that
        // no link was found, not that path lies under root.
        if (parent == current)
            return false;
        current = parent;
    }
    return false;
}

// Unlike hasReparsePointBetween, this climbs to the file system root, so a link above a package
// counts too.
bool PackagePathRules::hasReparsePoint(const QString& path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!current.isEmpty()) {
        if (isLink(current))
            return true;
        const QString parent = parentOf(current);
        if (parent == current)
            return false;
        current = parent;
    }
    return false;
}

bool PackagePathRules::resolve(const QString& path, const QString& packageRoot, QString* error)
{
    if (error)
        error->clear();
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (path.trimmed().isEmpty() || packageRoot.trimmed().isEmpty())
        return fail(QStringLiteral("Path and root must not be empty."));
    const QString p = normalize(path);
    const QString r = normalize(packageRoot);
    if (p.isEmpty() || r.isEmpty() || (p != r && !isBelow(p, r)))
        return fail(QStringLiteral("Path is outside its package root."));
    if (hasReparsePointBetween(path, packageRoot))
        return fail(QStringLiteral("Reparse points are not allowed in a package path."));
    if (!QFileInfo(packageRoot).isDir())
        return fail(QStringLiteral("Package root is unavailable."));
    const QString canonicalRoot = QFileInfo(packageRoot).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return fail(QStringLiteral("Package root cannot be canonicalized."));
    // The path may not exist yet, so the walk climbs to the nearest ancestor with a canonical
    // path. For /pkg/new/file with only /pkg present, it tries file, then new, then settles on
    // /pkg, which passes.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString located;
    while (true) {
        located = QFileInfo(current).canonicalFilePath();
        if (!located.isEmpty())
            break;
        const QString parent = parentOf(current);
        if (parent == current)
            break;
        current = parent;
    }
    if (located.isEmpty())
        return fail(QStringLiteral("Path cannot be physically verified."));
    if (!same(located, canonicalRoot) && !isBelow(located, canonicalRoot))
        return fail(QStringLiteral("Path resolves outside its package root."));
    return true;
}

bool PackagePathRules::isProtectedLocation(const QString& path)
{
    const QString n = normalize(path);
    if (n.isEmpty())
        return true;
    for (auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DownloadLocation,
                          QStandardPaths::DocumentsLocation, QStandardPaths::TempLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && same(n, folder))
            return true;
    }
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (QDir(absolute).isRoot() || QDir::cleanPath(absolute) == QLatin1String("/"))
        return true;
    // A drive root such as C:/ has exactly three characters and is matched by its shape.
    return absolute.size() == 3 && absolute.at(1) == QLatin1Char(':') && absolute.at(2) == QLatin1Char('/');
}

// CanonicalV1 references hold the package path in a field, Legacy ones in their payload and only
// for PluginsLocal. Anything else gives an empty string, as does a payload without the key.
QString PackagePathRules::referenceRoot(const ExtensionRegistryReference& reference)
{
    if (reference.executionContract == ExecutionContract::CanonicalV1)
        return reference.packageRoot;
    if (reference.executionContract == ExecutionContract::Legacy && reference.legacyPayload &&
        reference.legacyPayload->source == LegacySource::PluginsLocal)
        return reference.legacyPayload->data.value(QStringLiteral("path")).toString();
    return {};
}

} // namespace glim_plugin
