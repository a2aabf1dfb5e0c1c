#include "plugins/packageremoval.h"

#include "plugins/packagepaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace glim_plugin {

namespace {

struct Claims {
    QMutex mutex;
    QSet<QString> folders;
};

Claims& claims()
{
    static Claims c;
    return c;
}

bool removeEntry(const QString& path)
{
    if (QFile::remove(path))
        return true;
    // A file without write permission for its owner (an unpacked read-only file) is made writable once and tried again.
    QFile file(path);
    return file.setPermissions(file.permissions() | QFileDevice::WriteOwner) && file.remove();
}

} // namespace

QString removalClaimKey(const QString& folder)
{
    return normalizePackagePath(folder);
}

RemovalClaim claimRemoval(const QString& folder)
{
    const QString key = removalClaimKey(folder);
    if (key.isEmpty())
        return {};
    Claims& c = claims();
    QMutexLocker lock(&c.mutex);
    if (c.folders.contains(key))
        return {};
    c.folders.insert(key);
    return RemovalClaim(new QString(key), [](const QString* held) {
        Claims& all = claims();
        QMutexLocker releasing(&all.mutex);
        all.folders.remove(*held);
        delete held;
    });
}

bool isRemovalClaimed(const QString& folder)
{
    Claims& c = claims();
    QMutexLocker lock(&c.mutex);
    return c.folders.contains(removalClaimKey(folder));
}

bool removeTreeUnlessStopped(const QString& path, const std::function<bool()>& stop)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return (!info.exists() && !info.isSymLink()) || removeEntry(info.absoluteFilePath());
    bool ok = true;
    QDirIterator it(info.absoluteFilePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (stop && stop())
            return false;
        const QFileInfo entry = it.nextFileInfo();
        if (!entry.isSymLink() && entry.isDir())
            ok = removeTreeUnlessStopped(entry.absoluteFilePath(), stop) && ok;
        else
            ok = removeEntry(entry.absoluteFilePath()) && ok;
    }
    if (stop && stop())
        return false;
    return QDir().rmdir(info.absoluteFilePath()) && ok;
}

} // namespace glim_plugin
