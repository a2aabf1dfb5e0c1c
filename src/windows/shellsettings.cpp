/*
 * Reads single settings through SettingsHelper, with the caller's fallback for unusable values.
 */
#include "windows/shellsettings.h"

#include "settings/settingshelper.h"

namespace glim_shell {

QVariant ini(const char* key, const QVariant& fallback)
{
    const QVariant v = SettingsHelper::instance()->getIni(QLatin1String(key));
    // Without the empty-text test, an empty "Others/stay_on_top" would convert to false instead of
    // the fallback true.
    return v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty() &&
                            fallback.typeId() != QMetaType::QString)
               ? v
               : fallback;
}

bool settingsAreReadOnly()
{
    return SettingsHelper::instance()->isReadOnly();
}

bool staysOnTop()
{
    return settingsAreReadOnly() ? false : ini("Others/stay_on_top", true).toBool();
}

} // namespace glim_shell
