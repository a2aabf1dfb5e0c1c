// Fuzz target of the language list: the bytes cut at newlines into the file names of the "i18n" folder, and the
// first of them also read as a stored "current_lan" value. Each offered code is distinct, comes from a ".qm" name and
// names a translation file inside the folder; so does a stored value whenever it names a file at all.
#include "settings/languagefiles.h"
#include "settingsdialog/general/languagenames.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkInsideFolder(const QString& code)
{
    const QString path = qmFilePath(code);
    if (path.isEmpty())
        return;
    const QString folder = getI18nDirPath();
    if (path != folder + code + QStringLiteral(".qm") || code.contains(QLatin1Char('/')) ||
        code.contains(QLatin1Char('\\')) || code == QLatin1String("..") ||
        QFileInfo(path).path() + QLatin1Char('/') != folder)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList names = text.split(QLatin1Char('\n'));
    const QStringList codes = languageCodesFromFileNames(names);
    QSet<QString> seen;
    for (const QString& code : codes) {
        const bool fromQmName = std::any_of(names.begin(), names.end(), [&code](const QString& n) {
            return n.endsWith(QLatin1String(".qm")) && n.section(QLatin1Char('.'), 0, 0) == code;
        });
        if (code.isEmpty() || seen.contains(code) || qmFilePath(code).isEmpty() || !fromQmName)
            std::abort();
        seen.insert(code);
        checkInsideFolder(code);
        if (languageDisplayName(code).isEmpty())
            std::abort();
    }
    const QString stored = qmBaseNameToLocale(names.value(0));
    checkInsideFolder(stored);
    if (!stored.isEmpty() && languageDisplayName(stored).isEmpty())
        std::abort();
    return 0;
}
