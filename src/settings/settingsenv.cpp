#include "settings/settingsenv_p.h"

#include "utilities/utilitiesprj.h"

namespace settings_env {

QString exeDirPath()
{
    return getExeDirPath();
}
QString dataDirPath()
{
    return getDataDirPath();
}
QString documentsAppDirPath()
{
    return getDocumentsAppDirPath();
}
QString pluginDirPath()
{
    return getPluginDirPath();
}
bool portableMode()
{
    return isPortableMode();
}

} // namespace settings_env

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace settings_env {

bool isScreenSizedRect(const QRect& rect)
{
    if (!rect.isValid())
        return false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry() == rect)
            return true;
    }
    return false;
}

} // namespace settings_env
