/*
 * Answers the text viewer's questions about suffixes, definition names and colours from the shared
 * syntax repository. The suffix tests take a named definition, strip its patterns to bare suffixes
 * and compare without regard to case. The list for registration starts from the repository's
 * sorted suffixes and then passes through two user settings in a fixed order. No result is kept
 * between calls, so a caller with many files to test pays for the lookup each time.
 */
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textlog.h"

#include "framework/extensionrules.h"
#include "syntax/definition.h"
#include "syntax/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QSet>

#include <algorithm>

QString textViewerTr(const char* text)
{
    return QCoreApplication::translate("TextViewer", text);
}

namespace glim_text {

namespace {

using highlighting::suffixOfPattern;

bool listHasSuffix(const QStringList& list, QStringView suffix)
{
    // The whole suffix must match: "XML" finds "xml", but ".xml" with its dot does not.
    return std::any_of(list.cbegin(), list.cend(),
                       [suffix](const QString& s) { return QStringView(s).compare(suffix, Qt::CaseInsensitive) == 0; });
}

} // namespace

QStringList allDefinitionSuffixes()
{
    return highlighting::definitionSuffixes(highlighting::repository());
}

QStringList supportedSuffixes()
{
    QStringList list = highlighting::sortedDefinitionSuffixes();
    const QStringList added = handleUserDefinedExt(QStringLiteral("Text/extra_support"), list);
    if (!added.isEmpty())
        qCDebug(lcText) << "[text]"
                        << "Text/extra_support" << added;
    // Exclusions come last, so a suffix named in both settings ends up excluded.
    handleUserExcludeExt(QStringLiteral("Text/exclude"), list);
    return list;
}

QStringList suffixesOfDefinition(const QString& name)
{
    // Names are unique in a repository; the lookup by name also takes another letter case, which this does not.
    const KSyntaxHighlighting::Definition def = highlighting::repository().definitionForName(name);
    // An unknown name gives an empty list, and the suffix tests built on it then answer false.
    if (!def.isValid() || def.name() != name)
        return {};
    QStringList out;
    const auto patterns = def.extensions();
    for (const QString& pattern : patterns)
        out.append(suffixOfPattern(pattern));
    return out;
}

QStringList xmlSuffixes()
{
    return suffixesOfDefinition(QStringLiteral("XML"));
}

QStringList jsonSuffixes()
{
    return suffixesOfDefinition(QStringLiteral("JSON"));
}

QStringList markdownSuffixes()
{
    return suffixesOfDefinition(QStringLiteral("Markdown"));
}

QStringList htmlSuffixes()
{
    return suffixesOfDefinition(QStringLiteral("HTML"));
}

bool isXmlSuffix(QStringView suffix)
{
    return listHasSuffix(xmlSuffixes(), suffix);
}

bool isJsonSuffix(QStringView suffix)
{
    return listHasSuffix(jsonSuffixes(), suffix);
}

QString definitionNameForFile(const QString& path)
{
    const KSyntaxHighlighting::Definition def = highlighting::repository().definitionForFileName(path);
    const QString name = def.name();
    // When no definition matches, the repository hands back an invalid one with an empty name.
    if (name.trimmed().isEmpty())
        return QStringLiteral("none");
    return name.toLower();
}

QPalette themePalette(const KSyntaxHighlighting::Theme& theme)
{
    const QColor background = QColor::fromRgba(theme.editorColor(KSyntaxHighlighting::Theme::BackgroundColor));
    const QColor text = QColor::fromRgba(theme.textColor(KSyntaxHighlighting::Theme::Normal));
    const QColor selection = QColor::fromRgba(theme.editorColor(KSyntaxHighlighting::Theme::TextSelection));
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Highlight, selection);
    // Selected text keeps its normal colour; only the background behind it changes.
    pal.setColor(QPalette::HighlightedText, text);
    return pal;
}

} // namespace glim_text
