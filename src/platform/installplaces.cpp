/*
 * Answers path questions with strings put together on each call; a GLIM_EMU_ROOT that is set but
 * empty counts as unset.
 */
#include "platform/installplaces.h"

#include <QDir>

namespace glim::platform {

bool usesRealDesktopPlaces()
{
    return qEnvironmentVariableIsEmpty("GLIM_EMU_ROOT");
}

QString userProgramsDir()
{
    return QDir::cleanPath(QDir::homePath()) + QStringLiteral("/.local/opt");
}

QString themeIconPath(const QString& name, int size)
{
    return iconThemeFolder() + QStringLiteral("/hicolor/%1x%1/apps/%2.png").arg(size).arg(name);
}

} // namespace glim::platform
