/*
 * Keeps one process-wide set of folders claimed for removal, so that a folder has at most one
 * claim at a time, and removes trees without following links.
 */
#include "plugins/packageremoval.h"

#include "plugins/packagepaths.h"
#include "platform/core/files.h"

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

} // namespace

QString removalClaimKey(const QString& folder)
{
    return normalizePackagePath(folder);
}

// Gives an empty claim for a blank path or a folder already claimed.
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
    // The deleter frees the folder when the claim ends. It locks the mutex itself, so a claim
    // mustn't be released while that is held.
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
    // The answer may be outdated on return; claimRemoval tests and inserts under one lock.
    return c.folders.contains(removalClaimKey(folder));
}

bool removeTreeUnlessStopped(const QString& path, const std::function<bool()>& stop)
{
    return glim::platform::removeTreeNoFollow(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString(), stop);
}

} // namespace glim_plugin
