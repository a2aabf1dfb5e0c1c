#pragma once
// Lists of file formats as the user types them: split at runs of ASCII white space, commas and semicolons (also the
// full-width comma and semicolon), trimmed, lower-cased, one leading dot dropped, repeats dropped.

#include <QString>
#include <QStringList>

#include <functional>

// (proposed entry, accepted entry, error text) -> accepted. May replace the entry; explains a refusal when it can.
using FormatValidator = std::function<bool(const QString&, QString*, QString*)>;

// Trimmed, lower case, one leading dot removed (".TXT" gives "txt", "..md" gives ".md").
QString normalizeFormatEntry(QString entry);
// Every piece of every string, normalised; empty pieces and repeats dropped. No validation.
QStringList normalizeFormatList(const QStringList& entries);
// All or nothing: true with the parsed entries in order, or false with the error of the first empty or refused
// entry ("Format cannot be empty", "Invalid format: \"%1\"" or the validator's text) and an empty list. An entry
// that still starts with a dot once normalised and validated is refused ("...md", or "..md" without a validator).
// Blank text gives true and no entries.
bool parseFormatList(const QString& text, const FormatValidator& validator, QStringList* out, QString* error);
