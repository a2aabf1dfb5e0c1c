/*
 * Defines the media log category, the pointer text for log lines and the test for a read-only
 * settings store.
 */
#include "viewers/media/medialog.h"

#include "settings/settingshelper.h"

Q_LOGGING_CATEGORY(lcMedia, "glim.media")

namespace glim_media {

QString pointerText(const void* object)
{
    if (!object)
        return QStringLiteral("nullptr");
    return QStringLiteral("0x%1").arg(quintptr(object), 0, 16);
}

bool runsAsStandaloneViewer()
{
    return SettingsHelper::instance()->isReadOnly();
}

} // namespace glim_media
