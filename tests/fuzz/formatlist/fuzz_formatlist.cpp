// Fuzz target of the format lists typed in the settings: any text (UTF-8) through the format grammar with and
// without the plug-in validator, and through the legacy formats line. What is accepted is a list of distinct,
// non-empty, lower-case formats without separators or a leading dot, and reading its joined text again gives it back.
#include "settingsdialog/capability/formatlist.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"

#include <QRegularExpression>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const QStringList& formats)
{
    static const QRegularExpression separator(QStringLiteral("[\\s,;\\x{FF0C}\\x{FF1B}]"));
    QSet<QString> seen;
    for (const QString& f : formats) {
        if (f.isEmpty() || f.startsWith(QLatin1Char('.')) || f.contains(separator) || f != f.trimmed() ||
            f != f.toLower() || seen.contains(f))
            std::abort();
        seen.insert(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const FormatValidator validators[] = {
        FormatValidator(),
        glim_settings_plugin::makePluginFormatValidator({ExtensionCapability::Preview}),
        glim_settings_plugin::makePluginFormatValidator({ExtensionCapability::Control}),
    };
    for (const FormatValidator& validator : validators) {
        QStringList out;
        QString error;
        if (!parseFormatList(text, validator, &out, &error)) {
            if (!out.isEmpty() || error.isEmpty())
                std::abort();
            continue;
        }
        check(out);
        QStringList again;
        if (!parseFormatList(out.join(QStringLiteral("; ")), validator, &again, &error) || again != out)
            std::abort();
    }
    const QStringList stored = normalizeFormatList({text});
    for (const QString& f : stored)
        if (f.isEmpty() || f.contains(QRegularExpression(QStringLiteral("[\\s,;\\x{FF0C}\\x{FF1B}]"))))
            std::abort();
    // The legacy line shows its list joined by "; " and reads what the user edits back.
    const QStringList legacy = parseFormatsText(text);
    check(legacy);
    if (parseFormatsText(legacy.join(QStringLiteral("; "))) != legacy)
        std::abort();
    return 0;
}
