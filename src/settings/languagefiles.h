#pragma once
// The user-interface language: the code stored in "current_lan" and the translation files in "i18n" beside the
// program. Older installations stored English language names ("german"); they read and write as codes.

#include <QString>

// The program folder followed by "/i18n/".
QString getI18nDirPath();
// The language code for a stored value or a translation file's base name.
QString qmBaseNameToLocale(const QString& name);
// Path of the translation file of `code` inside the "i18n" folder; empty when the code is empty or is not a plain
// file base name (letters, digits, "_" and "-"), so a stored value can never lead outside that folder.
QString qmFilePath(const QString& code);
