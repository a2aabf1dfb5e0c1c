#include "settings/inifilecheck.h"

#include "settings/settingslog_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const char* const kSettingsSourceFile = "src/settings/inifilecheck";

} // namespace

QString usableIniPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile() || info.isDir())
        return path;
    GLIM_SETTINGS_ERROR() << "settings file is not a regular file, defaults used:" << path;
    // One folder per process, removed at exit.
    static QTemporaryDir standIns(QDir::tempPath() + QStringLiteral("/glim-settings-XXXXXX"));
    if (!standIns.isValid())
        return QString();
    return standIns.filePath(info.fileName());
}
