/*
 * Works out which file or registry key holds the settings. SettingsDirs::current() gathers the
 * folders, the resolve functions test them for existing files, and decideMainStore() picks the
 * main store from the same struct. The lookup of the movable files also changes the disk: it can
 * rename or delete a file in the oldest location. The paths of "user.ini" and "uwp.ini" are then
 * kept for the process, so whatever they depend on must be settled before the first getter call.
 */
#include "settings/settingslocations.h"

#include "settings/registrystore.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kUserIni = QStringLiteral("user.ini");
const QString kUwpIni = QStringLiteral("uwp.ini");
const QString kConfigIni = QStringLiteral("config.ini");

// Steps shared by "user.ini" and "uwp.ini" outside portable mode: the Documents copy wins, else the data folder's,
// after moving a copy from the oldest location there.
QString resolveMovableIni(const SettingsDirs& dirs, const QString& name)
{
    const QString inDocuments = dirs.documentsDir + name;
    if (QFileInfo::exists(inDocuments))
        return inDocuments;
    const QString inData = dirs.dataDir + name;
    // An empty location skips the move; otherwise the source would be a bare file name, looked up
    // in the working directory. The result of the move is not consulted: the path returned may
    // name a file that does not exist yet.
    if (!dirs.configLocation.isEmpty())
        relocateSettingsFile(dirs.configLocation + name, inData);
    return inData;
}

} // namespace

SettingsDirs SettingsDirs::current()
{
    SettingsDirs dirs;
    dirs.portable = isPortableMode();
    const QString exeDir = getExeDirPath();
    // An empty folder stays empty, since a lone "/" would turn "config.ini" into a file of the
    // root folder.
    dirs.appDir = exeDir.isEmpty() ? QString() : exeDir + QLatin1Char('/');
    dirs.dataDir = getDataDirPath();
    dirs.documentsDir = getDocumentsAppDirPath();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    dirs.configLocation = config.isEmpty() ? QString() : config + QLatin1Char('/');
    return dirs;
}

QString resolveUserIniPath(const SettingsDirs& dirs)
{
    // In portable mode "user.ini" follows "config.ini": it is placed beside the program only when
    // "config.ini" lies there, even if the data folder holds a "user.ini".
    if (dirs.portable) {
        if (QFileInfo::exists(dirs.appDir + kConfigIni))
            return dirs.appDir + kUserIni;
        return dirs.dataDir + kUserIni;
    }
    return resolveMovableIni(dirs, kUserIni);
}

QString resolveUwpIniPath(const SettingsDirs& dirs)
{
    return resolveMovableIni(dirs, kUwpIni);
}

QString resolveConfigIniPath(const SettingsDirs& dirs)
{
    if (dirs.portable) {
        const QString beside = dirs.appDir + kConfigIni;
        return QFileInfo::exists(beside) ? beside : dirs.dataDir + kConfigIni;
    }
    for (const QString& dir : {dirs.documentsDir, dirs.dataDir}) {
        if (QFileInfo::exists(dir + kConfigIni))
            return dir + kConfigIni;
    }
    // The empty result lets decideMainStore() go on to the registry.
    return QString();
}

MainStoreChoice decideMainStore(const SettingsDirs& dirs, bool storeEdition, const std::function<QString()>& uwpIniPath,
                                const std::function<bool()>& legacyRegistry)
{
    using Kind = MainStoreChoice::Kind;
    // Portable mode outranks the store edition, so here neither the registry nor "uwp.ini" is
    // touched.
    if (dirs.portable)
        return {Kind::Ini, resolveConfigIniPath(dirs)};
    if (storeEdition)
        return {Kind::Ini, uwpIniPath()};
    const QString config = resolveConfigIniPath(dirs);
    if (!config.isEmpty())
        return {Kind::Ini, config};
    if (legacyRegistry())
        return {Kind::Registry, legacyRegistryKeyPath()};
    // With nothing found, the path names a file still to be created.
    return {Kind::Ini, dirs.dataDir + kConfigIni};
}

QString getUserIniPath()
{
    static const QString path = resolveUserIniPath(SettingsDirs::current());
    return path;
}

QString getUwpIniPath()
{
    static const QString path = resolveUwpIniPath(SettingsDirs::current());
    return path;
}

QString getConfigIniPath()
{
    return resolveConfigIniPath(SettingsDirs::current());
}

QString legacyRegistryKeyPath()
{
    return QStringLiteral("Software\\%1\\%2")
        .arg(QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

bool hasLegacyRegistrySettings()
{
    return registryKeyHoldsData(legacyRegistryKeyPath());
}

bool relocateSettingsFile(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    // This test must come before the removal below: if both paths name one file, the target exists
    // and the only copy would be deleted.
    if (source == target)
        return true;
    if (!source.exists())
        return true;
    if (target.exists())
        return QFile::remove(from);
    // The data folder may not exist yet; without it the rename would fail and the older settings stay behind.
    QDir().mkpath(target.absolutePath());
    return QFile::rename(from, to);
}
