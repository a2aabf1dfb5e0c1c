#pragma once
// The media family's log category and its error lines ("ERROR", the line, the source path, the function signature).

#include <QDebug>
#include <QLoggingCategory>
#include <QString>

class QObject;

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

#define GLIM_MEDIA_ERROR(srcFile) qCWarning(lcMedia) << "ERROR" << __LINE__ << srcFile << Q_FUNC_INFO

namespace glim_media {
// "0x" and the address in hexadecimal, or "nullptr"; used only in log lines.
QString pointerText(const void* object);
// True when the settings store was opened read-only, which only the standalone viewer does.
bool runsAsStandaloneViewer();
} // namespace glim_media
