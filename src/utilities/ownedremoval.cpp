#include "utilities/ownedremoval.h"

#include "platform/core/locations.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const QString kOutside = QStringLiteral("Removal target is outside its owned root.");
const QString kUnavailable = QStringLiteral("Removal root or target is unavailable.");
const QString kTraverses = QStringLiteral("Removal path traverses a reparse point.");
const QString kResolvesOutside = QStringLiteral("Removal target resolves outside its owned root.");
const QString kTreeLink = QStringLiteral("Removal tree contains a reparse point.");

bool isInside(const QString& path, const QString& root)
{
    return path.startsWith(root + QLatin1Char('/'));
}

bool lstatPath(const QString& path, struct stat* st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

bool existsNoFollow(const QString& path)
{
    struct stat st {};
    return lstatPath(path, &st);
}

bool isRealDir(const QString& path)
{
    struct stat st {};
    return lstatPath(path, &st) && S_ISDIR(st.st_mode);
}

// Deletes the entry `name` of the open folder `parentFd`, never following a link: links and files are unlinked,
// folders emptied through their own descriptor first. Goes on past failures and answers whether all went.
bool removeTreeAt(int parentFd, const std::string& name)
{
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;

    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    bool ok = true;
    for (const std::string& n : names)
        ok = removeTreeAt(fd, n) && ok;
    ::closedir(dir); // closes fd
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        ok = false;
    return ok;
}

bool removeTree(const QString& path)
{
    const QFileInfo fi(path);
    const QByteArray parent = QFile::encodeName(fi.absolutePath());
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    const bool ok = removeTreeAt(parentFd, QFile::encodeName(fi.fileName()).toStdString());
    ::close(parentFd);
    return ok;
}

} // namespace

QString normalizeRemovalPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return {};
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
    if (!glim::platform::pathsCaseSensitive())
        p = p.toCaseFolded();
    return p;
}

bool isReparsePoint(const QString& path)
{
    struct stat st {};
    return lstatPath(QFileInfo(path).absoluteFilePath(), &st) && S_ISLNK(st.st_mode);
}

bool pathTraversesReparsePoint(const QString& target, const QString& ownedRoot)
{
    const QString root = normalizeRemovalPath(ownedRoot);
    QString current = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    while (true) {
        if (current.isEmpty())
            return true;
        if (existsNoFollow(current) && isReparsePoint(current))
            return true;
        if (normalizeRemovalPath(current) == root)
            return false;
        const QString parent = QDir::cleanPath(QFileInfo(current).absolutePath());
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
    if (nRoot != root || (nTarget != nRoot && !isInside(nTarget, nRoot)))
        return refuse(kResolvesOutside);

    if (isRealDir(target)) {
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
    return ::unlink(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData()) == 0;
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
