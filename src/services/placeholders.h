#pragma once
// Expansion of the ${…} placeholders in the argument templates of user-defined commands, and the small string
// helpers that go with it. Only strings are produced here; nothing is started.

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

QStringList expandPlaceholders(const QStringList& args, const QString& inputFile, const QString& screenshot,
                               int maxLength);
QStringList expandPlaceholders(const QStringList& args, const QString& inputFile, int maxLength);
QStringList expandPlaceholders(const QStringList& args, const QString& inputFile);

// The same, with "${output_file}" filled in the same single pass. Prefer it to replaceOutputFilePlaceholder on
// expanded arguments: an input file whose name holds "${output_file}" then stays as it is.
QStringList expandPlaceholdersWithOutput(const QStringList& args, const QString& inputFile, const QString& screenshot,
                                         const QString& outputFile, int maxLength = 0);

bool hasPlaceholder(const QStringList& args, const QString& text);
void replaceOutputFilePlaceholder(QStringList& args, const QString& outputFile);

// "${theme}": the theme in use, "light" or "dark". The theme lives in the ui kit above this layer, so the program
// installs the provider at start-up; without one the answer is "light".
QString currentThemeName();
void setThemeNameProvider(std::function<QString()> provider);
QString currentLangCode();

QString joinArgsQuoted(const QStringList& args, QChar separator);
QString elideMiddle(const QString& text, int maxLength);
QString buildCommandLine(const QString& program, const QStringList& args);
