/*
 * Judges a listed path by counting its folder depth, and builds the unpacking target from the
 * path's last name alone, both as text without reading the disk.
 */
#include "viewers/dirs/archive/archiveentrypath.h"

#include <QDir>

bool isContainedArchiveEntryPath(const QString& entryPath)
{
    QString p = entryPath;
    p.replace(u'\\', u'/');
    if (p.isEmpty() || p.startsWith(u'/') || (p.size() >= 2 && p.at(1) == u':'))
        return false;
    int depth = 0;
    for (const QString& seg : p.split(u'/', Qt::SkipEmptyParts)) {
        if (seg == QLatin1String(".."))
            --depth;
        else if (seg != QLatin1String("."))
            ++depth;
        // Tested at each segment, not at the end: "../a" finishes at depth 0 but passes through
        // -1, so it is refused.
        if (depth < 0)
            return false;
    }
    return true;
}

QString archiveEntryTarget(const QString& tempDir, const QString& nodePath)
{
    QString p = nodePath;
    p.replace(u'\\', u'/');
    const QString name = p.mid(p.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || tempDir.isEmpty())
        return {};
    const QString base = QDir::cleanPath(tempDir);
    const QString target = QDir::cleanPath(base + u'/' + name);
    if (!target.startsWith(base + u'/') || target.mid(base.size() + 1).contains(u'/'))
        return {};
    return target;
}
