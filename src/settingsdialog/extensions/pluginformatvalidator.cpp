/*
 * Adapts the extensions-override check, which works on lists, to judge one entry at a time against
 * a captured capability set.
 */
#include "settingsdialog/extensions/pluginformatvalidator.h"

#include "plugins/manifestvalidators.h"

namespace glim_settings_plugin {

FormatValidator makePluginFormatValidator(const QSet<ExtensionCapability>& capabilities)
{
    return [capabilities](const QString& entry, QString* normalized, QString* error) {
        QStringList values;
        QStringList errors;
        if (!validateExtensionsOverride(capabilities, QStringList{entry}, &values, &errors)) {
            if (error)
                *error = errors.join(QLatin1Char('\n'));
            return false;
        }
        // If the check accepts the entry but gives no value, the entry goes back as typed.
        if (normalized)
            *normalized = values.isEmpty() ? entry : values.last();
        return true;
    };
}

} // namespace glim_settings_plugin
