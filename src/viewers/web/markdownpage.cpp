/*
 * Builds the HTML page for a Markdown text by filling a template, and measures how deeply that
 * text nests lists and quotes. buildMarkdownPage escapes the stylesheet and the Markdown for the
 * element each one lands in, then passes them to fill as pairs of marker and value. The depth
 * count stands apart from this: the worker runs it first and builds no page for a text that nests
 * too deeply.
 */
#include "viewers/web/markdownpage.h"

#include "uikit/themes/markdownpalettes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QFileInfo>
#include <QList>
#include <QUrl>

namespace glim_web {

QByteArray escapeForScriptBlock(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 64 + 16);
    const char* p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Text is copied in runs, with start at the first byte not yet copied. For "a</b" the match at
    // index 1 appends "a<" and a backslash, start becomes 2, and the tail "/b" completes "a<\/b".
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (p[i] != '<')
            continue;
        const char next = p[i + 1];
        // The backslash has to be escaped too, or "</" and "<\/" would both come out as "<\/" and
        // the step could not be reversed.
        if (next == '/' || next == '!' || next == '\\') {
            out.append(p + start, i + 1 - start);
            out.append('\\');
            start = i + 1;
        }
    }
    out.append(p + start, n - start);
    return out;
}

QByteArray unescapeScriptBlock(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        out.append(text[i]);
        if (text[i] == '<' && i + 2 < n && text[i + 1] == '\\') {
            const char c = text[i + 2];
            // Only one backslash is dropped per "<": in "<\\/" the second one is then copied as an
            // ordinary byte, which gives back "<\/".
            if (c == '/' || c == '!' || c == '\\')
                ++i; // drop the backslash
        }
    }
    return out;
}

QByteArray escapeForStyleBlock(const QByteArray& css)
{
    QByteArray out = css;
    out.replace("</", "<\\/");
    return out;
}

namespace {

// One template placeholder and its value.
struct Slot {
    QByteArray marker;
    QByteArray value;
    // The value goes in front of the first match, the marker itself is kept, and later matches
    // stay untouched. This puts the contents script just before "</head>".
    bool onlyFirst = false;
};

// Replaces the markers in one pass over the template, so inserted values are never searched again.
QByteArray fill(const QByteArray& tpl, const QList<Slot>& fills)
{
    QByteArray out;
    out.reserve(tpl.size() + 1024);
    QList<bool> used(fills.size(), false);
    qsizetype pos = 0;
    while (pos < tpl.size()) {
        qsizetype best = -1;
        int which = -1;
        for (int s = 0; s < fills.size(); ++s) {
            if (fills[s].onlyFirst && used[s])
                continue;
            const qsizetype at = tpl.indexOf(fills[s].marker, pos);
            // The marker found earliest in the template wins, whatever its place in the list, so
            // the output keeps the template's order.
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                which = s;
            }
        }
        if (which < 0) {
            out.append(tpl.constData() + pos, tpl.size() - pos);
            break;
        }
        out.append(tpl.constData() + pos, best - pos);
        out.append(fills[which].value);
        if (fills[which].onlyFirst)
            out.append(fills[which].marker);
        used[which] = true;
        pos = best + fills[which].marker.size();
    }
    return out;
}

} // namespace

QByteArray buildMarkdownPage(const MarkdownPageInput& in)
{
    if (!in.templateHtml.contains("__MARKDOWN_RAW__"))
        return {};
    const QByteArray tocLine = QByteArray("<script>window.initialTocVisible = ") + (in.showToc ? "true" : "false") +
                               "; window.initialTocExpanded = " + (in.tocExpanded ? "true" : "false") + ";</script>";
    QList<Slot> fills;
    if (!in.useHetiTemplate)
        fills.append(Slot{"/* __INJECTED_CSS__ */", escapeForStyleBlock(in.css)});
    fills.append(Slot{"#THEME_PLACEHOLDER#", in.dark ? "dark" : "light"});
    fills.append(Slot{"__MARKDOWN_BASE_URL__", in.baseUrl});
    fills.append(Slot{"</head>", tocLine, true});
    fills.append(Slot{"__MARKDOWN_RAW__", escapeForScriptBlock(in.markdown)});
    return fill(in.templateHtml, fills);
}

QString markdownThemeCss(const QString& name)
{
    return markdownPaletteCss(name);
}

QByteArray markdownBaseUrl(const QString& markdownPath)
{
    QString folder = QFileInfo(markdownPath).absolutePath();
    // Without the final slash a relative link would resolve against the parent folder: "a.png" in
    // /docs/notes would become /docs/a.png.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QByteArray url = QUrl::fromLocalFile(folder).toEncoded(QUrl::FullyEncoded);
    url.replace('\'', "%27");
    // A backslash would escape inside the script string.
    url.replace('\\', "%5C");
    return url;
}

// A line's depth is the number of list items still open plus the quote markers on that line, and
// the result is the largest one found. Above stopAbove the number only means "too deep", as
// counting ends there.
int markdownNestingDepth(const QByteArray& markdown, int stopAbove)
{
    // The content column of each open list item; a line indented less than an item's content closes it.
    std::vector<qsizetype> items;
    int deepest = 0;
    bool inFence = false;
    char fence = 0;
    const char* p = markdown.constData();
    const char* const end = p + markdown.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!eol)
            eol = end;
        const char* c = p;
        qsizetype column = 0;
        const auto skipBlanks = [&] {
            while (c < eol && (*c == ' ' || *c == '\t')) {
                // A tab moves to the next multiple of four: from column 2 to 4, from column 4 to
                // 8.
                column = *c == '\t' ? (column / 4 + 1) * 4 : column + 1;
                ++c;
            }
        };
        skipBlanks();
        const bool blank = c == eol || (c + 1 == eol && *c == '\r');
        if (!blank && (*c == '`' || *c == '~') && eol - c >= 3 && c[1] == *c && c[2] == *c) {
            // Only the character that opened a fence closes it, so "~~~" inside a backtick fence
            // is content.
            if (!inFence || *c == fence) {
                inFence = !inFence;
                fence = *c;
            }
        } else if (!blank && !inFence) {
            // Take "- a", whose content column is stored as 2. A following "  - b" starts at
            // column 2, keeps that item open and reaches depth 2, while "- b" at column 0 closes
            // it and stays at depth 1. Blank lines do not get here and close nothing.
            while (!items.empty() && items.back() > column)
                items.pop_back();
            int quotes = 0;
            for (;;) {
                if (c < eol && *c == '>') {
                    ++quotes;
                    ++c;
                    ++column;
                    skipBlanks();
                    continue;
                }
                const char* marker = c;
                if (c < eol && (*c == '-' || *c == '*' || *c == '+')) {
                    ++marker;
                } else {
                    // CommonMark allows at most nine digits in a list number; with a tenth, the
                    // next character is no "." or ")" and no item is opened.
                    while (marker < eol && marker - c < 9 && *marker >= '0' && *marker <= '9')
                        ++marker;
                    if (marker == c || marker >= eol || (*marker != '.' && *marker != ')'))
                        break;
                    ++marker;
                }
                // A marker counts only before a blank or the line's end, so "-5", "1.5" and
                // "**bold**" open no item.
                if (marker < eol && *marker != ' ' && *marker != '\t' && *marker != '\r')
                    break;
                column += marker - c;
                c = marker;
                items.push_back(column + 1);
                // Tested at each push, so one line with a huge run of markers cannot grow the
                // vector past the limit.
                if (int(items.size()) + quotes > stopAbove)
                    return int(items.size()) + quotes;
                skipBlanks();
            }
            deepest = std::max(deepest, int(items.size()) + quotes);
            if (deepest > stopAbove)
                return deepest;
        }
        p = eol + 1;
    }
    return deepest;
}

} // namespace glim_web
