#pragma once
// Lets long paths and names wrap at any character in labels (U+200B after every visible character) and takes the
// break characters out again when the text is used.

#include <QString>

QString insertZeroWidthSpaces(const QString& text);
QString removeZeroWidthSpaces(const QString& text);
