/*
 * Deletes or trashes entries only after checkRemovalTarget has accepted them against an owned
 * root. That check works from cheap to costly: the spelling of the paths, their existence, links
 * on the way up to the root, the resolved paths, then a scan of the whole tree below the target.
 * The removal functions run it first and then test for the entry kind they handle. The root itself
 * is never an acceptable target, so a caller must name something beneath it.
 */
#include "utilities/ownedremoval.h"

#include "platform/core/files.h"
#include "platform/core/locations.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

namespace {

const QString kOutside = QStringLiteral("Removal target is outside its owned root.");
const QString kUnavailable = QStringLiteral("Removal root or target is unavailable.");
const QString kTraverses = QStringLiteral("Removal path traverses a reparse point.");
const QString kResolvesOutside = QStringLiteral("Removal target resolves outside its owned root.");
const QString kTreeLink = QStringLiteral("Removal tree contains a reparse point.");

bool isInside(const QString& path, const QString& root)
{
    // The added slash keeps a sibling with the same prefix out: /data/own2 is not inside
    // /data/own. A path equal to the root is not inside either.
    return path.startsWith(root + QLatin1Char('/'));
}

using glim::platform::EntryKind;

EntryKind kindOf(const QString& path)
{
    return glim::platform::entryKind(QFile::encodeName(path).toStdString());
}

bool existsNoFollow(const QString& path)
{
    return kindOf(path) != EntryKind::Missing;
}

bool isRealDir(const QString& path)
{
    return kindOf(path) == EntryKind::Directory;
}

bool removeTree(const QString& path)
{
    return glim::platform::removeTreeNoFollow(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
}

} // namespace

QString normalizeRemovalPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return {};
    // For example, /own/a/../b/ becomes /own/b, so ".." can't carry a path past the prefix test
    // unnoticed.
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
    if (!glim::platform::pathsCaseSensitive())
        p = p.toCaseFolded();
    return p;
}

bool isReparsePoint(const QString& path)
{
    return kindOf(QFileInfo(path).absoluteFilePath()) == EntryKind::Link;
}

bool pathTraversesReparsePoint(const QString& target, const QString& ownedRoot)
{
    const QString root = normalizeRemovalPath(ownedRoot);
    // The walk keeps the path's own spelling, because a case-folded one might not name the entry
    // on disk; folding is used only for the comparison with the root.
    QString current = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    while (true) {
        if (current.isEmpty())
            return true;
        // Tested before the comparison with the root, so a root that is itself a link also counts.
        // For /own/a/b under /own, the entries tested are b, a and own.
        if (existsNoFollow(current) && isReparsePoint(current))
            return true;
        if (normalizeRemovalPath(current) == root)
            return false;
        const QString parent = QDir::cleanPath(QFileInfo(current).absolutePath());
        // The top of the file system was reached without meeting the root: answered as a
        // traversal, so the caller refuses.
        if (parent == current)
            return true;
        current = parent;
    }
}

bool checkRemovalTarget(const QString& target, const QString& ownedRoot, QString* error)
{
    if (error)
        error->clear();
    auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };

    const QString root = normalizeRemovalPath(ownedRoot);
    const QString path = normalizeRemovalPath(target);
    if (root.isEmpty() || path.isEmpty() || root == path || !isInside(path, root))
        return refuse(kOutside);

    // The normalized root may be case-folded and so miss the real folder; the path as given is
    // then tried. QFileInfo follows links here, but a linked root is still refused by the
    // traversal test below.
    if (!isRealDir(root) && !QFileInfo(ownedRoot).isDir())
        return refuse(kUnavailable);
    if (!existsNoFollow(QFileInfo(target).absoluteFilePath()))
        return refuse(kUnavailable);

    if (pathTraversesReparsePoint(target, ownedRoot))
        return refuse(kTraverses);

    const QString canonRoot = QFileInfo(ownedRoot).canonicalFilePath();
    const QString canonTarget = QFileInfo(target).canonicalFilePath();
    if (canonRoot.isEmpty() || canonTarget.isEmpty())
        return refuse(kResolvesOutside);
    const QString nRoot = normalizeRemovalPath(canonRoot);
    const QString nTarget = normalizeRemovalPath(canonTarget);
    // The walk above stops at the owned root, so a link higher up shows only here: if /a links to
    // /mnt, the root /a/own resolves to /mnt/own and is refused.
    if (nRoot != root || (nTarget != nRoot && !isInside(nTarget, nRoot)))
        return refuse(kResolvesOutside);

    if (isRealDir(target)) {
        // Without the FollowSymlinks flag the iterator lists links but doesn't descend into them,
        // so each one below the target is seen as an entry.
        QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (isReparsePoint(it.filePath()))
                return refuse(kTreeLink);
        }
    }
    return true;
}

bool removeOwnedFile(const QString& path, const QString& ownedRoot)
{
    if (!checkRemovalTarget(path, ownedRoot) || isRealDir(path))
        return false;
    return glim::platform::removeFile(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
}

bool removeOwnedDir(const QString& path, const QString& ownedRoot)
{
    if (!checkRemovalTarget(path, ownedRoot) || !isRealDir(path))
        return false;
    return removeTree(path);
}

bool clearOwnedDirContents(const QString& folder, const QString& ownedRoot)
{
    if (!checkRemovalTarget(folder, ownedRoot) || !isRealDir(folder))
        return false;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& e : entries) {
        // The folder serves as the root for its own entries, so the check runs again for each;
        // entries removed before a failure stay removed.
        const bool ok = isRealDir(e.absoluteFilePath()) ? removeOwnedDir(e.absoluteFilePath(), folder)
                                                        : removeOwnedFile(e.absoluteFilePath(), folder);
        if (!ok)
            return false;
    }
    return true;
}

bool removeOwnedDirWithRetry(const QString& path, const QString& ownedRoot, int attempts, int delayMs)
{
    if (removeOwnedDir(path, ownedRoot))
        return true;
    if (path.isEmpty() || ownedRoot.isEmpty() || attempts < 1)
        return false;
    QThreadPool::globalInstance()->start([path, ownedRoot, attempts, delayMs] {
        // Each attempt repeats the full check, as the tree may have changed during the delay. With
        // the immediate try above, up to attempts + 1 removals are made, and the caller isn't told
        // of a later success.
        for (int i = 0; i < attempts; ++i) {
            QThread::msleep(static_cast<unsigned long>(qMax(0, delayMs)));
            if (!existsNoFollow(QFileInfo(path).absoluteFilePath()))
                return;
            if (removeOwnedDir(path, ownedRoot))
                return;
        }
    });
    return false;
}

bool moveOwnedToTrash(const QString& path, const QString& ownedRoot)
{
    if (!checkRemovalTarget(path, ownedRoot))
        return false;
    return QFile::moveToTrash(path);
}
