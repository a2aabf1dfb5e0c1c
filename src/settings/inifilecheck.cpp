/*
 * Lets ordinary paths through unchanged and swaps a special file's path for one of the same name
 * in a temporary folder.
 */
#include "settings/inifilecheck.h"

#include "settings/settingslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

} // namespace

QString usableIniPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile() || info.isDir())
        return path;
    GLIM_ERROR(lcSettings) << "settings file is not a regular file, defaults used:" << path;
    // One folder per process, removed at exit.
    static QTemporaryDir standIns(QDir::tempPath() + QStringLiteral("/glim-settings-XXXXXX"));
    // The caller gets an empty path when the temporary folder can't be created.
    if (!standIns.isValid())
        return QString();
    return standIns.filePath(info.fileName());
}
