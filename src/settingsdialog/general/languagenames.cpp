#include "settingsdialog/general/languagenames.h"

#include "settings/languagefiles.h"

#include <algorithm>

static void initFlagResources()
{
    // The flags live in this static library; its resource initialiser must be referenced to be linked in.
    static const bool once = [] {
        Q_INIT_RESOURCE(flags);
        return true;
    }();
    Q_UNUSED(once);
}

QString languageDisplayName(const QString& code)
{
    static const QHash<QString, QString> table{
        {"english", "English"},
        {"en", "English"},
        {"zh_cn", QString::fromUtf8("简体中文")},
        {"chinese", QString::fromUtf8("简体中文")},
        {"zh_tw", QString::fromUtf8("繁體中文")},
        {"ja", QString::fromUtf8("日本語")},
        {"japanese", QString::fromUtf8("日本語")},
        {"it", "Italiano"},
        {"italian", "Italiano"},
        {"ru", QString::fromUtf8("Русский")},
        {"russian", QString::fromUtf8("Русский")},
        {"ko", QString::fromUtf8("한국어")},
        {"korean", QString::fromUtf8("한국어")},
        {"es", QString::fromUtf8("Español")},
        {"spanish", QString::fromUtf8("Español")},
        {"sv", "Svenska"},
        {"swedish", "Svenska"},
        {"de", "Deutsch"},
        {"german", "Deutsch"},
        {"fr", QString::fromUtf8("Français")},
        {"french", QString::fromUtf8("Français")},
        {"ar", QString::fromUtf8("العربية")},
        {"arabic", QString::fromUtf8("العربية")},
        {"id", "Bahasa Indonesia"},
        {"indonesian", "Bahasa Indonesia"},
        {"no", "Norsk"},
        {"norwegian", "Norsk"},
        {"pl", "Polski"},
        {"polish", "Polski"},
        {"uk", QString::fromUtf8("Українська")},
        {"ukrainian", QString::fromUtf8("Українська")},
        {"vi", QString::fromUtf8("Tiếng Việt")},
        {"vietnamese", QString::fromUtf8("Tiếng Việt")},
        {"pt_br", QString::fromUtf8("Português (Brasil)")},
    };
    return table.value(code.toLower(), code);
}

QHash<QString, QString> languageFlagIcon()
{
    initFlagResources();
    return {
        {"en", "://settings/english.png"}, {"zh_CN", "://settings/zh_CN.png"}, {"ja", "://settings/japan.png"},
        {"it", "://settings/italian.png"}, {"ru", "://settings/russian.png"},  {"ko", "://settings/korean.png"},
        {"es", "://settings/spanish.png"}, {"sv", "://settings/swedish.png"},  {"de", "://settings/Germany.png"},
        {"fr", "://settings/french.png"},
    };
}

QStringList languageCodesFromFileNames(QStringList names)
{
    std::sort(names.begin(), names.end());
    QStringList codes;
    for (const QString& name : std::as_const(names)) {
        if (!name.endsWith(QLatin1String(".qm")))
            continue;
        // Only a code that names a file inside the folder can be chosen and loaded.
        const QString code = name.section(QLatin1Char('.'), 0, 0);
        if (!qmFilePath(code).isEmpty() && !codes.contains(code))
            codes << code;
    }
    return codes;
}
