#include "settingsdialog/capability/formatlist.h"

#include "plugins/manifestrules.h"

#include <QRegularExpression>

namespace {

// \s is ASCII white space only here: U+3000 separates nothing.
const QRegularExpression& separators()
{
    static const QRegularExpression re(QStringLiteral("[\\s,;\\x{FF0C}\\x{FF1B}]+"));
    return re;
}

} // namespace

QString normalizeFormatEntry(QString entry)
{
    entry = entry.trimmed().toLower();
    // A blank that is no separator (U+3000) may follow the dot: read again, the entry would lose it.
    if (entry.startsWith(QLatin1Char('.')))
        entry = entry.remove(0, 1).trimmed();
    return entry;
}

QStringList normalizeFormatList(const QStringList& entries)
{
    QStringList out;
    for (const QString& entry : entries) {
        for (const QString& piece : entry.split(separators(), Qt::SkipEmptyParts)) {
            const QString value = normalizeFormatEntry(piece);
            if (!value.isEmpty() && !out.contains(value))
                out << value;
        }
    }
    return out;
}

bool parseFormatList(const QString& text, const FormatValidator& validator, QStringList* out, QString* error)
{
    if (out)
        out->clear();
    if (error)
        error->clear();
    QString message;
    QStringList result;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    for (const QString& piece : text.split(separators(), Qt::SkipEmptyParts)) {
        const QString entry = normalizeFormatEntry(piece);
        if (entry.isEmpty())
            return fail(pluginTr("Format cannot be empty"));
        QString candidate = entry;
        if (validator && !validator(entry, &candidate, &message)) {
            if (message.isEmpty())
                message = pluginTr("Invalid format: \"%1\"").arg(entry);
            return fail(message);
        }
        candidate = candidate.trimmed();
        if (candidate.isEmpty())
            return fail(pluginTr("Format cannot be empty"));
        // A suffix never starts with a dot: such an entry matches no file, and read again it would lose its dot.
        if (candidate.startsWith(QLatin1Char('.')))
            return fail(pluginTr("Invalid format: \"%1\"").arg(entry));
        if (!result.contains(candidate))
            result << candidate;
    }
    if (out)
        *out = result;
    return true;
}
