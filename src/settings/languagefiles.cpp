/*
 * Turns a stored language name or a file name into a language code, and a code into the path of
 * its translation file. Reading and writing "current_lan" both pass through qmBaseNameToLocale, so
 * an English name is understood on reading and replaced by its code at the next write.
 */
#include "settings/languagefiles.h"

#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"

#include <QHash>

namespace {

const QHash<QString, QString>& nameTable()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("arabic"), QStringLiteral("ar")},     {QStringLiteral("german"), QStringLiteral("de")},
        {QStringLiteral("spanish"), QStringLiteral("es")},    {QStringLiteral("french"), QStringLiteral("fr")},
        {QStringLiteral("indonesian"), QStringLiteral("id")}, {QStringLiteral("italian"), QStringLiteral("it")},
        {QStringLiteral("japanese"), QStringLiteral("ja")},   {QStringLiteral("korean"), QStringLiteral("ko")},
        {QStringLiteral("norwegian"), QStringLiteral("no")},  {QStringLiteral("polish"), QStringLiteral("pl")},
        {QStringLiteral("russian"), QStringLiteral("ru")},    {QStringLiteral("swedish"), QStringLiteral("sv")},
        {QStringLiteral("ukrainian"), QStringLiteral("uk")},  {QStringLiteral("vietnamese"), QStringLiteral("vi")},
    };
    return table;
}

bool isPlainBaseName(const QString& code)
{
    if (code.isEmpty())
        return false;
    for (const QChar c : code) {
        // Explicit ASCII ranges: QChar::isLetter would also let letters of other scripts through.
        const bool ok =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString getI18nDirPath()
{
    return getExeDirPath() + QStringLiteral("/i18n/");
}

// " German.qm" is trimmed, loses ".qm" and is looked up in lower case, which gives "de". "zh_CN"
// isn't in the table and comes back with its case kept.
QString qmBaseNameToLocale(const QString& name)
{
    QString base = name.trimmed();
    if (base.endsWith(QLatin1String(".qm")))
        base.chop(3);
    const auto it = nameTable().constFind(base.toLower());
    return it != nameTable().constEnd() ? it.value() : base;
}

QString qmFilePath(const QString& code)
{
    // The check doesn't translate names: "german" passes and gives "german.qm", so a stored value
    // has to go through qmBaseNameToLocale first.
    if (!isPlainBaseName(code))
        return QString();
    return getI18nDirPath() + code + QStringLiteral(".qm");
}

QString SettingsHelper::getLanguage() const
{
    return qmBaseNameToLocale(getIni(QStringLiteral("current_lan")).toString());
}

void SettingsHelper::setLanguage(const QString& language)
{
    setIni(QStringLiteral("current_lan"), qmBaseNameToLocale(language));
}

bool SettingsHelper::isLanguageZhCN() const
{
    return getLanguage() == QLatin1String("zh_CN");
}
