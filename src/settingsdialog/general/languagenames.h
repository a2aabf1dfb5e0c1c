#pragma once
// The language list's shared vocabulary: item data roles, the languages' own names and the flag pictures.

#include <QHash>
#include <QString>
#include <QStringList>

namespace glim_settings::language_list {
constexpr int LanguageCheckedRole = Qt::UserRole + 10;
constexpr int MoreLanguagesRole = Qt::UserRole + 11;
constexpr int MoreLanguageChoiceRole = Qt::UserRole + 12;
constexpr int FlagIconRole = Qt::UserRole + 20;
} // namespace glim_settings::language_list

// The language's name in that language, by code or older file base name (any case); an unknown code as given.
QString languageDisplayName(const QString& code);
// Code (compared with case) to flag picture; a fresh table on every call.
QHash<QString, QString> languageFlagIcon();

// At most this many translation files of the "i18n" folder are looked at.
inline constexpr int kMaxLanguageFiles = 256;
// The language codes that translation file names ("de.qm") offer, in name order: the part before the first dot of
// each name ending in ".qm", when it is a plain code (letters, digits, "_" and "-"), each once.
QStringList languageCodesFromFileNames(QStringList names);
