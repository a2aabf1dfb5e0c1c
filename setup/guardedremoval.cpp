/*
 * Deletes files and folders below a given root in two ways: deleteFilesRecursively() empties a
 * whole folder, removeListedFiles() takes only the entries of a list and the folders they leave
 * empty. Both refuse the file-system root and check with isInsideWithoutLinks() that no folder on
 * the way down is a link before they delete. The first ignores single failures, while the second
 * goes on after a failure but reports it in its result.
 */
#include "guardedremoval.h"

#include "setuplog.h"
#include "setuputilities.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace glim_setup::removal {

namespace {

// Deepest tree the removal walks, and deepest or longest entry a file list may name; installations are a few
// levels deep.
constexpr int kMaxDepth = 64;
constexpr qsizetype kMaxEntryLength = 4096;

// An empty path counts as a root too, so callers refuse it. Cleaning comes first, so that
// "/opt/.." is recognised as "/".
bool isFileSystemRoot(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return clean.isEmpty() || clean == QLatin1String("/") || QDir(clean).isRoot();
}

// Hidden and system entries must be named explicitly, or a folder holding only those would look
// empty. Without NoDotAndDotDot the recursion would climb into the parent through "..".
QDir::Filters allEntries()
{
    return QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
}

void emptyFolder(const QString& root, const QString& path, int depth)
{
    if (depth > kMaxDepth)
        return;
    const QFileInfoList entries = QDir(path).entryInfoList(allEntries(), QDir::NoSort);
    for (const QFileInfo& e : entries) {
        const QString full = e.absoluteFilePath();
        // This test must come before isDir(), which follows links and would send the recursion
        // into the link's target.
        if (e.isSymLink()) {
            // The link goes, what it points to stays.
            if (!QFile::remove(full))
                qDebug() << "deleteFilesRecursively: failed to remove link (ignored):" << full;
        } else if (e.isDir()) {
            emptyFolder(root, full, depth + 1);
            // rmdir() takes only an empty folder, so one in which something could not be deleted
            // stays, and so do its parents.
            QDir().rmdir(full);
        } else if (!forceRemoveFile(full)) {
            qDebug() << "deleteFilesRecursively: failed to remove file (ignored):" << full;
        }
    }
}

} // namespace

void deleteFilesRecursively(const QString& root, const QString& path)
{
    if (path.isEmpty() || isFileSystemRoot(path))
        return;
    if (!glim_setup::utils::isPathUnderRoot(root, path)) {
        SETUP_ERROR() << "deleteFilesRecursively: safety check failed, path is not under root:" << path
                      << "root:" << root;
        return;
    }
    const QFileInfo info(QDir::cleanPath(path));
    // A path that is itself a link is left alone, because emptying it would empty the folder it
    // points to. The links above it are checked next.
    if (!info.exists() || info.isSymLink() || !info.isDir())
        return;
    if (!isInsideWithoutLinks(root, path)) {
        SETUP_ERROR() << "deleteFilesRecursively: path traverses a link:" << path;
        return;
    }
    emptyFolder(root, info.absoluteFilePath(), 0);
}

bool forceRemoveFile(const QString& path, const QString& installFolder)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to have
    // such a link removed as well.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Permissions set through a link would change its target, so links skip this step.
    if (!info.isSymLink())
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ReadOwner);
    if (QFile::remove(path))
        return true;
    // Windows often lets a file in use be renamed though not deleted. The move frees the original
    // name at once, for example "a.dll" becomes "a.dll.old_1234_<ms>" for process 1234.
    const QString moved =
        path +
        QStringLiteral(".old_%1_%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
    if (!QFile::rename(path, moved))
        return false;
    // From here on the result is true even if the moved file stays. It is scheduled only when the
    // caller named installFolder; otherwise it is just logged.
    if (!QFile::remove(moved) &&
        !(!installFolder.isEmpty() && glim_setup::utils::scheduleDeleteOnReboot(installFolder, moved)))
        SETUP_ERROR() << "forceRemoveFile: left behind:" << moved;
    return true;
}

bool isCleanRelativePath(const QString& relative)
{
    // A backslash is a separator on Windows, so "a\..\b" would pass the split below as one
    // harmless-looking part.
    if (relative.isEmpty() || relative.size() > kMaxEntryLength || relative.startsWith(QLatin1Char('/')) ||
        relative.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.size() > kMaxDepth)
        return false;
    // The empty-part test also refuses "a//b" and a trailing slash such as "bin/". Names that
    // merely begin with a dot, such as ".config", pass.
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

bool isInsideWithoutLinks(const QString& root, const QString& path)
{
    const QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(path);
    if (!glim_setup::utils::isPathUnderRoot(r, p))
        return false;
    const QString rest = p.mid(r.size());
    QString current = r;
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The last component is not examined, only the folders leading to it: for root "/opt/glim" and
    // path "/opt/glim/bin/a.so" just "/opt/glim/bin" is tested. A listed link can thus be removed
    // as an entry of its own.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        current += QLatin1Char('/') + parts[i];
        if (QFileInfo(current).isSymLink())
            return false;
    }
    return true;
}

// rebootCount is only increased here, so the caller sets its starting value.
bool removeListedFiles(const QString& root, const QStringList& relativeFiles, int& rebootCount)
{
    const QString base = QDir::cleanPath(root);
    if (isFileSystemRoot(base))
        return false;
    bool result = true;
    QStringList folders;
    QSet<QString> seenFolders;
    for (const QString& rel : relativeFiles) {
        if (!isCleanRelativePath(rel)) {
            SETUP_ERROR() << "removeListedFiles: refused entry:" << rel;
            result = false;
            continue;
        }
        const QString full = base + QLatin1Char('/') + rel;
        if (!isInsideWithoutLinks(base, full)) {
            SETUP_ERROR() << "removeListedFiles: entry reaches through a link:" << full;
            result = false;
            continue;
        }
        // Folders are collected before the file's existence is checked, so that a folder whose
        // files are already gone is still tidied up. "bin/x/a.dll" adds "bin/x" and "bin", then
        // stops at ".".
        for (QString dir = QFileInfo(rel).path(); dir != QLatin1String("."); dir = QFileInfo(dir).path()) {
            if (seenFolders.contains(dir))
                break; // its parents are in too
            seenFolders.insert(dir);
            folders << dir;
        }
        const QFileInfo info(full);
        if (!info.exists() && !info.isSymLink())
            continue;
        // A folder under a listed name is refused rather than emptied, since its contents are not
        // in the list.
        if (info.isDir() && !info.isSymLink()) {
            SETUP_ERROR() << "removeListedFiles: listed file is a folder:" << full;
            result = false;
            continue;
        }
        if (QFile::remove(full))
            continue;
        qDebug() << "Failed to remove file immediately, scheduling reboot-delete:" << full;
        if (glim_setup::utils::scheduleDeleteOnReboot(base, full)) {
            ++rebootCount;
        } else {
            qDebug() << "CRITICAL: Failed to schedule reboot-delete for:" << full;
            result = false;
        }
    }
    // Deepest folders first; only folders that are empty now go, whatever else the user keeps there stays.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    // A folder with a file still waiting for the restart is not empty, so it stays, and this does
    // not change the result.
    for (const QString& dir : folders) {
        const QString full = base + QLatin1Char('/') + dir;
        if (!QFileInfo(full).isSymLink())
            QDir().rmdir(full);
    }
    if (QFileInfo(base).isDir() && QDir(base).isEmpty(allEntries()))
        QDir().rmdir(base);
    return result;
}

} // namespace glim_setup::removal
