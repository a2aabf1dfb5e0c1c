#pragma once
// The user's extension rules: per viewer type, a settings list of extra suffixes and one of excluded suffixes, applied
// while a suffix list is built. Stored rules are rewritten in normalised form (trimmed, lower case, dropped entries
// removed).

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// Appends the accepted extra suffixes of `key` to `suffixes` and returns them.
QStringList handleUserDefinedExt(const QString& key, QStringList& suffixes);
// Removes the accepted exclusions of `key` from `suffixes` and returns them.
QStringList handleUserExcludeExt(const QString& key, QStringList& suffixes);
// The SVG suffixes: exactly "svg".
QStringList getSvgExts();
// The "|" label that separates groups of bar buttons.
QLabel* createBarSeparator(QWidget* parent = nullptr);
