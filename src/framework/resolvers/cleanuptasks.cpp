/*
 * Builds the deferred tasks that delete extracted files and folders, and decides which paths they
 * may touch. A task holds copies of its path and allowed root, and checks them when it runs, not
 * when it is made. Both kinds pass through isCleanupTargetAllowed, which requires the root to lie
 * in the auto-delete folder and the target to lie in that root. The actual removal is then left to
 * removeOwnedFile or removeOwnedDir.
 */
#include "framework/resolvers/cleanuptasks.h"
#include "framework/resolvers/resolverslog.h"

#include "platform/core/locations.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

Qt::CaseSensitivity pathCase()
{
    return glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

QString withSlash(const QString& root)
{
    // The closing slash makes the prefix test stop at a component boundary: "/tmp/ab" is not
    // inside "/tmp/a".
    return root.endsWith(u'/') ? root : root + u'/';
}

// Links that an extraction produced are unlinked first (never followed): the guarded removal refuses a folder that
// still holds one, and the copy would otherwise stay behind.
void unlinkLinksBelow(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Links are gathered first and removed afterwards, so the iterator does not walk a tree that
    // is changing under it.
    QStringList links;
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            links << it.filePath();
    }
    for (const QString& link : std::as_const(links))
        QFile::remove(link);
}

} // namespace

bool isSameOrInsidePath(const QString& path, const QString& root)
{
    // The comparison is on text alone, so both paths should already be cleaned; a ".." left in
    // would not be resolved.
    if (path == root)
        return true;
    return path.startsWith(withSlash(root), pathCase());
}

bool isStrictChildPath(const QString& path, const QString& root)
{
    return path.startsWith(withSlash(root), pathCase()) && path != root;
}

bool isCleanupTargetAllowed(const QString& path, const QString& allowedRoot)
{
    if (path.isEmpty() || allowedRoot.isEmpty())
        return false;
    const QString autodel = QDir::cleanPath(getAutoDelDirPath());
    if (autodel.isEmpty())
        return false;
    // Cleaning comes before comparing: with root "/t/del", the target "/t/del/../x" becomes "/t/x"
    // and is refused.
    const QString root = QDir::cleanPath(allowedRoot);
    const QString target = QDir::cleanPath(path);
    if (root != autodel && !isStrictChildPath(root, autodel)) {
        qCDebug(lcShell) << "[shell] [PathResolver]"
                         << "Cleanup security check failed: allowed_root" << root
                         << "is not autodel_root or a strict child of" << autodel;
        return false;
    }
    if (isSameOrInsidePath(target, root)) {
        // Reached when the allowed root is the auto-delete folder itself, which must outlive its
        // contents.
        if (target == autodel) {
            qCDebug(lcShell) << "[shell] [PathResolver]"
                             << "Cleanup security check failed: path" << target << "is the autodel root";
            return false;
        }
        return true;
    }
    qCDebug(lcShell) << "[shell] [PathResolver]"
                     << "Cleanup security check failed: path" << target << "is not in allowed_root" << root;
    return false;
}

CleanupTask makeFileCleanupTask(const QString& path, const QString& allowedRoot)
{
    return [path, allowedRoot] {
        if (!isCleanupTargetAllowed(path, allowedRoot))
            return;
        if (removeOwnedFile(path, QDir::cleanPath(allowedRoot))) {
            qCDebug(lcShell) << "[shell] [PathResolver]"
                             << "Cleanup: removed file" << path;
            return;
        }
        // A file that is already gone is not reported. The link test is needed because exists()
        // follows links and is false for a dangling one.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            qCDebug(lcShell) << "[shell] [PathResolver]"
                             << "Cleanup: failed to remove file" << path;
    };
}

CleanupTask makeDirectoryCleanupTask(const QString& path, const QString& allowedRoot)
{
    return [path, allowedRoot] {
        // isCleanupTargetAllowed accepts a target equal to its root, so a folder task has to
        // refuse that case itself.
        if (QDir::cleanPath(path) == QDir::cleanPath(allowedRoot)) {
            qCDebug(lcShell) << "[shell] [PathResolver]"
                             << "Cleanup security check failed: refusing to remove allowed_root"
                             << QDir::cleanPath(allowedRoot);
            return;
        }
        if (!isCleanupTargetAllowed(path, allowedRoot))
            return;
        const QFileInfo info(path);
        // isDir() is also true for a link to a folder, so links are ruled out separately; a
        // missing folder ends here quietly.
        if (!info.isDir() || info.isSymLink())
            return;
        unlinkLinksBelow(path);
        if (removeOwnedDir(path, QDir::cleanPath(allowedRoot)))
            qCDebug(lcShell) << "[shell] [PathResolver]"
                             << "Cleanup: removed directory" << path;
        else
            qCDebug(lcShell) << "[shell] [PathResolver]"
                             << "Cleanup: failed to remove directory" << path;
    };
}
