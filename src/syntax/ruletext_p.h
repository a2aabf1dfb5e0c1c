#pragma once
// The text of a rule as the highlighter matches it: C escape sequences, and the captures of the rule that switched to
// the context put into a dynamic rule's text. Inline: the highlighter tries them at every character or identifier.

#include "syntax/regex.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace glim_syntax {

inline bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

inline bool isOctal(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '7';
}

inline bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// A C escape sequence at offset ("\n", "\x1f", "\017" ...); returns the offset after it, or offset.
inline int matchEscapedChar(QStringView text, int offset)
{
    if (text[offset] != u'\\' || text.size() < offset + 2)
        return offset;
    const char16_t c = text[offset + 1].unicode();
    switch (c) {
    case 'a':
    case 'b':
    case 'e':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
    case '"':
    case '\'':
    case '?':
    case '\\':
        return offset + 2;
    case 'x':
        if (offset + 2 < text.size() && isHex(text[offset + 2])) {
            if (offset + 3 < text.size() && isHex(text[offset + 3]))
                return offset + 4;
            return offset + 3;
        }
        return offset;
    default:
        if (c >= '0' && c <= '7') {
            if (offset + 2 < text.size() && isOctal(text[offset + 2])) {
                if (offset + 3 < text.size() && isOctal(text[offset + 3]))
                    return offset + 4;
                return offset + 3;
            }
            return offset + 2;
        }
        return offset;
    }
}

// The capture a digit after '%' names, -1 for any other character: any digit, as QChar::digitValue reads it.
inline int captureNumber(QChar c)
{
    if (c.unicode() < 128)
        return isDigit(c) ? c.unicode() - '0' : -1;
    return c.isDigit() ? c.digitValue() : -1;
}

inline QString substituteCaptures(const QString& pattern, const QStringList& captures, bool escape)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size() && captureNumber(pattern[i + 1]) >= 0) {
            const int n = captureNumber(pattern[i + 1]);
            const QString cap = n < captures.size() ? captures[n] : QString();
            out += escape ? Regex::escape(cap) : cap;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The captures put into a dynamic string rule's text at offset, compared in place with the text there without
// building the string (a dynamic rule may be tried at every identifier); -1 when it does not match. `length` gets
// the length of the string the captures make, matched or not.
inline int matchSubstitutedPieces(const QString& pattern, const QStringList& captures, QStringView text, int offset,
                                  qsizetype& length)
{
    const auto piece = [&](qsizetype& i) -> QStringView {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && captureNumber(pattern[i + 1]) >= 0) {
            const int n = captureNumber(pattern[i + 1]);
            ++i;
            return n < captures.size() ? QStringView(captures[n]) : QStringView();
        }
        return QStringView(pattern).sliced(i, 1);
    };
    length = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i)
        length += piece(i).size();
    if (length == 0 || text.size() - offset < length)
        return -1;
    qsizetype at = offset;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QStringView part = piece(i);
        if (text.sliced(at, part.size()) != part)
            return -1;
        at += part.size();
    }
    return int(at);
}

// The same, with the most common pattern, one capture alone ("%2", often an empty one), answered in the caller.
[[gnu::always_inline]] inline int matchSubstituted(const QString& pattern, const QStringList& captures,
                                                   QStringView text, int offset, qsizetype& length)
{
    if (pattern.size() == 2 && pattern[0] == u'%' && isDigit(pattern[1])) {
        const int n = pattern[1].unicode() - '0';
        const QStringView capture = n < captures.size() ? QStringView(captures[n]) : QStringView();
        length = capture.size();
        if (length == 0 || text.size() - offset < length || text[offset] != capture.front())
            return -1;
        return text.sliced(offset, length) == capture ? int(offset + length) : -1;
    }
    return matchSubstitutedPieces(pattern, captures, text, offset, length);
}

} // namespace glim_syntax
