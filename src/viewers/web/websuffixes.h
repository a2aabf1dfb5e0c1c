#pragma once
// Suffix lists of the web viewer. The Markdown and HTML lists come from the syntax definitions of the same names;
// they stay header-only because the text viewer asks them too and sits below this family.

#include "viewers/text/texthighlighting.h"

#include <QStringList>
#include <QStringView>

namespace glim_web {

inline QStringList markdownSuffixes()
{
    return glim_text::markdownSuffixes();
}

// The "HTML" definition's suffixes, then the web archive and XHTML forms it may lack, then "svg" in every case.
inline QStringList htmlSuffixes()
{
    QStringList list = glim_text::htmlSuffixes();
    for (const char* extra : {"mhtml", "mht", "xhtml", "xht"})
        if (!list.contains(QLatin1String(extra), Qt::CaseInsensitive))
            list.append(QLatin1String(extra));
    list.append(QStringLiteral("svg"));
    return list;
}

inline bool listHoldsSuffix(const QStringList& list, QStringView suffix)
{
    for (const QString& s : list)
        if (suffix.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

inline bool isMarkdownSuffix(QStringView suffix)
{
    return listHoldsSuffix(markdownSuffixes(), suffix);
}

inline bool isHtmlSuffix(QStringView suffix)
{
    return listHoldsSuffix(htmlSuffixes(), suffix);
}

// The list the viewer registers for: Markdown and HTML suffixes sorted (duplicates kept), then the user's extras
// ("WebView/extra_support"), less the user's exclusions ("WebView/exclude").
QStringList supportedSuffixes();

} // namespace glim_web
