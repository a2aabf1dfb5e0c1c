#pragma once
// What the text viewer derives from the syntax repository: the suffixes it opens, the suffixes of a few named
// definitions, the name of the definition a file gets, and the translation of the text viewer's texts. Every call
// asks the repository anew (it may build it); nothing is cached here. User-interface thread only.

#include "viewers/text/highlighting/highlightingrepository.h"

#include <QPalette>
#include <QString>
#include <QStringList>
#include <QStringView>

// The text translated in the context "TextViewer".
QString textViewerTr(const char* text);

namespace glim_text {

// "txt", then every extension pattern of the visible definitions with "*" and "." removed, lower-cased, without
// duplicates.
QStringList allDefinitionSuffixes();
// The list the text viewer registers for: the definition suffixes sorted, the user's extra suffixes
// ("Text/extra_support") appended, the user's exclusions ("Text/exclude") removed.
QStringList supportedSuffixes();
// The transformed patterns of the first definition named exactly so (hidden ones included); empty when none is.
QStringList suffixesOfDefinition(const QString& name);
QStringList xmlSuffixes();
QStringList jsonSuffixes();
QStringList markdownSuffixes();
QStringList htmlSuffixes();
bool isXmlSuffix(QStringView suffix);
bool isJsonSuffix(QStringView suffix);

// The lower-case name of the definition the repository picks for the file name, or "none".
QString definitionNameForFile(const QString& path);

// The application palette with the theme's editor background, text and selection colours, as the text views show it.
QPalette themePalette(const KSyntaxHighlighting::Theme& theme);

} // namespace glim_text
