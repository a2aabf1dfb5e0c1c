#include "platform/drivepaths.h"

#include "platform/registry.h"

#include <QDir>
#include <QHash>
#include <QMutex>

namespace glim::platform {

namespace {

QString networkKey(QChar letter)
{
    return QStringLiteral("Network\\%1").arg(letter.toUpper());
}

struct DriveCache {
    QMutex lock;
    QHash<QChar, QString> targets;
};

DriveCache& driveCache()
{
    static DriveCache cache;
    return cache;
}

} // namespace

bool hasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

QString stripLongPathPrefix(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\"), Qt::CaseInsensitive) ||
        path.startsWith(QLatin1String("\\\\?\\UNC/"), Qt::CaseInsensitive))
        return QStringLiteral("\\\\") + path.mid(8);
    if (path.startsWith(QLatin1String("\\\\?\\")))
        return path.mid(4);
    return path;
}

QString windowsFormToSlashes(const QString& path)
{
    const bool drive = hasDriveLetter(path) &&
                       (path.size() == 2 || path.at(2) == QLatin1Char('\\') || path.at(2) == QLatin1Char('/'));
    // "\\srv\share", and the long-path forms "\\?\..." with it
    const bool network = path.size() > 2 && path.startsWith(QLatin1String("\\\\")) && path.at(2) != QLatin1Char('\\');
    if (!drive && !network)
        return path;
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool isMappedDrive(QChar letter)
{
    if (!letter.isLetter())
        return false;
    {
        DriveCache& c = driveCache();
        QMutexLocker locker(&c.lock);
        if (c.targets.contains(letter.toUpper()))
            return true;
    }
    return RegistryKey::exists(RegistryRoot::HKCU, networkKey(letter));
}

QString mappedDriveTarget(QChar letter)
{
    if (!letter.isLetter())
        return {};
    const QChar key = letter.toUpper();
    DriveCache& c = driveCache();
    {
        QMutexLocker locker(&c.lock);
        const QString known = c.targets.value(key);
        if (!known.isEmpty())
            return known;
    }
    const auto reg = RegistryKey::open(RegistryRoot::HKCU, networkKey(key));
    const QString target = reg.isOpen() ? reg.value(QStringLiteral("RemotePath")).toString() : QString();
    if (!target.isEmpty()) {
        QMutexLocker locker(&c.lock);
        c.targets.insert(key, target);
    }
    return target;
}

QString joinNetworkPath(const QString& target, const QString& rest)
{
    // A backslash is a separator in these forms whatever this system's own separator is; the leading double
    // separator survives the cleaning.
    QString joined = target + QLatin1Char('/') + rest;
    joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (joined.startsWith(QLatin1Char('/')))
        joined.remove(0, 1);
    return QStringLiteral("//") + QDir::cleanPath(joined);
}

} // namespace glim::platform
