#pragma once
// The application paths the settings store builds on, in one place.

#include <QString>

namespace settings_env {

QString exeDirPath();          // no trailing "/"
QString dataDirPath();         // trailing "/"
QString documentsAppDirPath(); // trailing "/"
QString pluginDirPath();       // trailing "/"
bool portableMode();

} // namespace settings_env

class QRect;
namespace settings_env {
// True when the rectangle equals the full geometry of one of the screens.
bool isScreenSizedRect(const QRect& rect);
} // namespace settings_env
