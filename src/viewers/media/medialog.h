#pragma once
// The media family's log category. Error lines go through GLIM_ERROR(lcMedia).

#include "utilities/errorlog.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QString>

class QObject;

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace glim_media {
// "0x" and the address in hexadecimal, or "nullptr"; used only in log lines.
QString pointerText(const void* object);
// True when the settings store was opened read-only, which only the standalone viewer does.
bool runsAsStandaloneViewer();
} // namespace glim_media
