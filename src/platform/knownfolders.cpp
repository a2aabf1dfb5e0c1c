#include "platform/knownfolders.h"

#include "platform/core/locations.h"
#include "platform/installplaces.h"

#include <QDir>
#include <QStandardPaths>

namespace glim::platform {

namespace {

QString emulated(const char* name)
{
    return QDir::cleanPath(QString::fromStdString(emulationRoot()) + QStringLiteral("/knownfolders/") +
                           QLatin1String(name));
}

// A Windows variable when it is set (tests and Wine-like set-ups name the folder), else the desktop's location.
QString fromVariable(const char* variable, QStandardPaths::StandardLocation fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty())
        return QDir::cleanPath(QString(value).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return QDir::cleanPath(QStandardPaths::writableLocation(fallback));
}

} // namespace

QString knownFolderPath(KnownFolder folder)
{
    QString path;
    switch (folder) {
    case KnownFolder::ProgramFiles:
        // Without an emulation root, the per-user program folder: an installation the desktop finds.
        path = usesRealDesktopPlaces() ? userProgramsDir() : emulated("ProgramFiles");
        break;
    case KnownFolder::ProgramFilesX86:
        path = emulated("ProgramFilesX86");
        break;
    case KnownFolder::PublicDesktop:
        path = emulated("PublicDesktop");
        break;
    case KnownFolder::CommonPrograms:
        path = emulated("CommonPrograms");
        break;
    case KnownFolder::UserDesktop:
        path = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        break;
    case KnownFolder::LocalAppData:
        path = fromVariable("LOCALAPPDATA", QStandardPaths::GenericDataLocation);
        break;
    case KnownFolder::RoamingAppData:
        path = fromVariable("APPDATA", QStandardPaths::GenericConfigLocation);
        break;
    }
    if (path.isEmpty() || path == QLatin1String("."))
        return {};
    if (!QDir().mkpath(path))
        return {};
    return path;
}

} // namespace glim::platform
