#pragma once
// The syntax definitions a plug-in package carries in its "syntax" folder, checked before the package is installed:
// only each file's root element is read (through the definition header reader), never the definition itself. One bad
// file fails the package, with one line per bad file.

#include <QString>
#include <QStringList>

namespace glim_text::highlighting {

// The "*.xml" file names (any case) of <packageRoot>/syntax, regular non-hidden files, in name order.
QStringList listPackageSyntaxFiles(const QString& packageRoot);
// Checks every listed file; one "<full path>: <message>" line per bad file. True when all pass.
bool validatePackageSyntaxFiles(const QString& packageRoot, QStringList* errors);
bool validatePackageSyntaxFile(const QString& path, QString* error);
bool isValidExtensionWildcard(const QString& token);

} // namespace glim_text::highlighting
