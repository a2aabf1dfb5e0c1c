#pragma once
// Suffix tests of the web viewer that other viewers ask: its Markdown and HTML lists come from the syntax
// definitions of the same names.

#include "viewers/text/texthighlighting.h"

#include <QStringView>

namespace glim_web {

inline bool isMarkdownSuffix(QStringView suffix)
{
    const QStringList list = glim_text::markdownSuffixes();
    for (const QString& s : list)
        if (suffix.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

inline bool isHtmlSuffix(QStringView suffix)
{
    const QStringList list = glim_text::htmlSuffixes();
    for (const QString& s : list)
        if (suffix.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace glim_web
