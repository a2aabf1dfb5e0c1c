#include "viewers/picture/svg/svgstylerefs.h"

#include <QHash>

namespace glim_image::svg {

namespace {

// At-rule blocks inside one another that are still read.
constexpr int kMaxSheetNesting = 16;

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// The index after the string that starts at `i` (its quote), or the end.
qsizetype skipString(QStringView s, qsizetype i)
{
    const QChar quote = s[i];
    for (++i; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\'))
            ++i;
        else if (s[i] == quote)
            return i + 1;
    }
    return s.size();
}

// The first of `stops` from `i` outside strings, parentheses and brackets; the end when there is none.
qsizetype findTopLevel(QStringView s, qsizetype i, QLatin1String stops)
{
    int nested = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (isQuote(c)) {
            i = skipString(s, i);
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++nested;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && nested > 0)
            --nested;
        else if (nested == 0 && QLatin1StringView(stops).contains(c))
            return i;
        ++i;
    }
    return s.size();
}

// The index of the brace that closes the block opened at `open`, or the end.
qsizetype blockEnd(QStringView s, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < s.size();) {
        const QChar c = s[i];
        if (isQuote(c)) {
            i = skipString(s, i);
            continue;
        }
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}') && --depth == 0)
            return i;
        ++i;
    }
    return s.size();
}

QString withoutComments(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (isQuote(s[i])) {
            const qsizetype end = skipString(s, i);
            out += s.mid(i, end - i);
            i = end;
        } else if (s[i] == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? s.size() : end + 2;
            out += QLatin1Char(' ');
        } else {
            out += s[i++];
        }
    }
    return out;
}

void rules(QStringView s, const std::function<void(QStringView, QStringView)>& rule,
           const std::function<void(const QString&)>& import, int nesting)
{
    qsizetype i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i].isSpace() || s[i] == QLatin1Char(';') || s[i] == QLatin1Char('}')))
            ++i;
        if (i >= s.size())
            return;
        if (s[i] == QLatin1Char('@')) {
            const qsizetype stop = findTopLevel(s, i, QLatin1String(";{"));
            const QStringView prelude = s.mid(i, stop - i);
            if (stop >= s.size() || s[stop] == QLatin1Char(';')) {
                if (prelude.startsWith(QLatin1String("@import"), Qt::CaseInsensitive)) {
                    QString href;
                    forEachUrl(prelude, [&](QStringView url) {
                        if (href.isEmpty())
                            href = url.toString();
                    });
                    qsizetype q = 0;
                    while (q < prelude.size() && !isQuote(prelude[q]))
                        ++q;
                    if (href.isEmpty() && q < prelude.size())
                        href = prelude.mid(q + 1, std::max<qsizetype>(0, skipString(prelude, q) - q - 2)).toString();
                    if (!href.isEmpty())
                        import(href);
                }
                i = stop + 1;
                continue;
            }
            const qsizetype end = blockEnd(s, stop);
            // Conditions (media, support) are not weighed: their rules may apply.
            if (nesting < kMaxSheetNesting)
                rules(s.mid(stop + 1, end - stop - 1), rule, import, nesting + 1);
            i = end + 1;
            continue;
        }
        const qsizetype open = findTopLevel(s, i, QLatin1String("{"));
        if (open >= s.size())
            return;
        const qsizetype end = blockEnd(s, open);
        rule(s.mid(i, open - i), s.mid(open + 1, end - open - 1));
        i = end + 1;
    }
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

QString readIdent(QStringView s, qsizetype& i)
{
    QString out;
    while (i < s.size()) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            out += s[i + 1];
            i += 2;
        } else if (isIdentChar(s[i])) {
            out += s[i++];
        } else {
            break;
        }
    }
    return out;
}

// Skips the bracket or parenthesis opened at `i`.
qsizetype skipGroup(QStringView s, qsizetype i)
{
    const QChar open = s[i];
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')');
    int depth = 0;
    while (i < s.size()) {
        if (isQuote(s[i])) {
            i = skipString(s, i);
            continue;
        }
        if (s[i] == open)
            ++depth;
        else if (s[i] == close && --depth == 0)
            return i + 1;
        ++i;
    }
    return s.size();
}

StyleSubject subjectOf(QStringView selector)
{
    // The last compound starts after the last combinator outside brackets and parentheses.
    qsizetype start = 0;
    for (qsizetype i = 0; i < selector.size();) {
        const QChar c = selector[i];
        if (isQuote(c)) {
            i = skipString(selector, i);
        } else if (c == QLatin1Char('[') || c == QLatin1Char('(')) {
            i = skipGroup(selector, i);
        } else {
            if (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('+') || c == QLatin1Char('~'))
                start = i + 1;
            ++i;
        }
    }
    const QStringView s = selector.mid(start);
    StyleSubject subject;
    qsizetype i = 0;
    QString type = s.startsWith(QLatin1Char('*')) ? (++i, QStringLiteral("*")) : readIdent(s, i);
    if (i < s.size() && s[i] == QLatin1Char('|')) {
        ++i;
        type = i < s.size() && s[i] == QLatin1Char('*') ? (++i, QStringLiteral("*")) : readIdent(s, i);
    }
    if (type != QLatin1String("*"))
        subject.type = type;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == QLatin1Char('#')) {
            ++i;
            subject.id = readIdent(s, i);
        } else if (c == QLatin1Char('.')) {
            ++i;
            const QString cls = readIdent(s, i);
            if (!cls.isEmpty())
                subject.classes.append(cls);
        } else if (c == QLatin1Char('[')) {
            i = skipGroup(s, i);
        } else if (c == QLatin1Char(':')) {
            while (i < s.size() && s[i] == QLatin1Char(':'))
                ++i;
            readIdent(s, i);
            if (i < s.size() && s[i] == QLatin1Char('('))
                i = skipGroup(s, i);
        } else {
            ++i;
        }
    }
    return subject;
}

} // namespace

quint8 propertyMask(QStringView name)
{
    static const QHash<QString, quint8> masks = {
        {QStringLiteral("fill"), 1 << Fill},
        {QStringLiteral("stroke"), 1 << Stroke},
        {QStringLiteral("marker-start"), 1 << MarkerStart},
        {QStringLiteral("marker-mid"), 1 << MarkerMid},
        {QStringLiteral("marker-end"), 1 << MarkerEnd},
        {QStringLiteral("marker"), kMarkerProps},
        {QStringLiteral("clip-path"), 1 << ClipPath},
        {QStringLiteral("mask"), 1 << Mask},
        {QStringLiteral("filter"), 1 << Filter},
    };
    return masks.value(name.trimmed().toString().toLower(), 0);
}

void forEachUrl(QStringView value, const std::function<void(QStringView)>& f)
{
    qsizetype i = 0;
    while ((i = value.indexOf(QLatin1String("url("), i, Qt::CaseInsensitive)) >= 0) {
        qsizetype j = i + 4;
        while (j < value.size() && value[j].isSpace())
            ++j;
        QStringView url;
        if (j < value.size() && isQuote(value[j])) {
            const qsizetype end = skipString(value, j);
            url = value.mid(j + 1, std::max<qsizetype>(0, end - j - 2));
            i = end;
        } else {
            qsizetype close = value.indexOf(QLatin1Char(')'), j);
            if (close < 0)
                close = value.size();
            url = value.mid(j, close - j);
            i = close;
        }
        url = url.trimmed();
        if (!url.isEmpty())
            f(url);
    }
}

void forEachDeclaration(QStringView block, const std::function<void(QStringView, QStringView)>& f)
{
    qsizetype start = 0;
    while (start < block.size()) {
        const qsizetype end = findTopLevel(block, start, QLatin1String(";"));
        const QStringView declaration = block.mid(start, end - start);
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon > 0)
            f(declaration.left(colon).trimmed(), declaration.mid(colon + 1).trimmed());
        start = end + 1;
    }
}

void forEachRule(QStringView sheet, const std::function<void(QStringView, QStringView)>& rule,
                 const std::function<void(const QString&)>& import)
{
    const QString text = withoutComments(sheet);
    rules(text, rule, import, 0);
}

void forEachSubject(QStringView selectors, const std::function<void(const StyleSubject&)>& f)
{
    qsizetype start = 0;
    while (start <= selectors.size()) {
        const qsizetype end = findTopLevel(selectors, start, QLatin1String(","));
        const QStringView selector = selectors.mid(start, end - start).trimmed();
        if (!selector.isEmpty())
            f(subjectOf(selector));
        start = end + 1;
    }
}

QByteArray decodeDataUrl(QStringView url)
{
    if (!url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QStringView meta = url.mid(5, comma - 5);
    const QByteArray data = url.mid(comma + 1).toUtf8();
    if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray::fromBase64(QByteArray::fromPercentEncoding(data));
    return QByteArray::fromPercentEncoding(data);
}

} // namespace glim_image::svg
