#pragma once
// Lists of file formats as the user types them: split at blanks, commas and semicolons (also the full-width ones),
// lower-cased, one leading dot dropped, duplicates dropped.

#include <QString>
#include <QStringList>

#include <functional>

// (proposed entry, accepted entry, error text) -> accepted
using FormatValidator = std::function<bool(const QString&, QString*, QString*)>;

QStringList normalizeFormatList(const QStringList& entries);
// Splits typed text into entries and checks each with the validator; false with the error of the first refused or
// empty entry.
bool parseFormatList(const QString& text, const FormatValidator& validator, QStringList* entries, QString* error);
