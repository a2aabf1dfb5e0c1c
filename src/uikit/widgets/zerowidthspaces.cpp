/*
 * Inserts a break after each visible character and strips such breaks again. Inserting twice gives
 * the same text as inserting once, but removal also takes out breaks that were in the text from
 * the start.
 */
#include "uikit/widgets/zerowidthspaces.h"

namespace {
constexpr char16_t kZwsp = 0x200B;
}

QString insertZeroWidthSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character, so the break goes after its second half; one in
        // between would split it.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const QChar low = text.at(i + 1);
            out.append(c);
            out.append(low);
            const bool breakFollows = i + 2 < text.size() && text.at(i + 2).unicode() == kZwsp;
            if (!QChar::isSpace(QChar::surrogateToUcs4(c, low)) && !breakFollows)
                out.append(QChar(kZwsp));
            ++i;
            continue;
        }
        out.append(c);
        // A break the text already carries right here is not doubled.
        const bool breakFollows = i + 1 < text.size() && text.at(i + 1).unicode() == kZwsp;
        // U+200B is not a space to Qt, so it needs its own test.
        if (!c.isSpace() && c.unicode() != kZwsp && !breakFollows)
            out.append(QChar(kZwsp));
    }
    return out;
}

QString removeZeroWidthSpaces(const QString& text)
{
    if (!text.contains(QChar(kZwsp)))
        return text;
    QString out = text;
    out.remove(QChar(kZwsp));
    return out;
}
