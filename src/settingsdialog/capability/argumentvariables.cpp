/*
 * Looks a placeholder token up in a fixed table and returns its description in the current
 * language. The table keeps the untranslated text and the translation happens at each call, so a
 * language change needs no rebuild.
 */
#include "settingsdialog/capability/argumentvariables.h"

#include <QCoreApplication>

namespace {

struct Row {
    const char* token;
    const char* description;
};

// QT_TRANSLATE_NOOP only marks the text for the translation tools and yields the literal
// unchanged. Its context "Plugin" must match the one passed to translate() below, or the lookup
// finds nothing and the English text comes back.
constexpr Row table[] = {
    {"${input_file}", QT_TRANSLATE_NOOP("Plugin", "Current preview file path")},
    {"${output_file}", QT_TRANSLATE_NOOP("Plugin", "Converted output file destination path")},
    {"${no_cache}", QT_TRANSLATE_NOOP("Plugin", "Disable output caching")},
    {"${glim_dir}", QT_TRANSLATE_NOOP("Plugin", "Glim installation directory")},
    {"${glim_exe}", QT_TRANSLATE_NOOP("Plugin", "Glim executable path")},
    {"${glimviewer_exe}", QT_TRANSLATE_NOOP("Plugin", "GlimViewer executable path")},
    {"${7z}", QT_TRANSLATE_NOOP("Plugin", "7-Zip executable path")},
    {"${use_backslash}", QT_TRANSLATE_NOOP("Plugin", "Convert path separators to Windows backslashes")},
    {"${theme}", QT_TRANSLATE_NOOP("Plugin", "Current Glim theme (dark or light)")},
    {"${lang}", QT_TRANSLATE_NOOP("Plugin", "Current Glim language (e.g. en, zh-CN)")},
    {"${screenshot}",
     QT_TRANSLATE_NOOP("Plugin", "Current view screenshot path (PNG); expands only when a view exists")},
    {"${type_file}", QT_TRANSLATE_NOOP("Plugin", "Target type ('file' or 'dir')")},
};

} // namespace

QString argumentVariableDescription(const QString& token)
{
    for (const Row& row : table) {
        if (token == QLatin1String(row.token))
            return QCoreApplication::translate("Plugin", row.description);
    }
    return QString();
}
