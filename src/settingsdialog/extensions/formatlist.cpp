/*
 * Cuts format text into single entries at runs of whitespace, commas and semicolons, the
 * full-width comma and semicolon included. One function tidies a list without refusing anything,
 * the other passes each piece through a validator and stops at the first refusal. Both keep the
 * first of equal entries and their order.
 */
#include "settingsdialog/extensions/formatlist.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& separators()
{
    static const QRegularExpression re(QStringLiteral("[\\s,;\\x{FF0C}\\x{FF1B}]+"));
    return re;
}

} // namespace

QStringList normalizeFormatList(const QStringList& entries)
{
    QStringList out;
    for (const QString& entry : entries) {
        for (QString piece : entry.split(separators(), Qt::SkipEmptyParts)) {
            piece = piece.trimmed().toLower();
            // Only one dot goes: ".TXT" becomes "txt", "..a" becomes ".a", and a lone "." turns
            // empty and is dropped below.
            if (piece.startsWith(QLatin1Char('.')))
                piece.remove(0, 1);
            if (!piece.isEmpty() && !out.contains(piece))
                out << piece;
        }
    }
    return out;
}

bool parseFormatList(const QString& text, const FormatValidator& validator, QStringList* entries, QString* error)
{
    QStringList accepted;
    for (const QString& piece : text.split(separators(), Qt::SkipEmptyParts)) {
        // Without a validator the piece stays as typed, letter case and dot included.
        QString value = piece;
        QString message;
        if (validator && !validator(piece, &value, &message)) {
            if (error)
                *error = message;
            return false;
        }
        if (value.isEmpty()) {
            if (error)
                *error = QStringLiteral("Extension override elements cannot be empty.");
            return false;
        }
        if (!accepted.contains(value))
            accepted << value;
    }
    // Written only once each piece has passed, so a refusal leaves the caller's list as it was.
    if (entries)
        *entries = accepted;
    return true;
}
