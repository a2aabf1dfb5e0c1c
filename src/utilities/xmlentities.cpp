#include "utilities/xmlentities.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <utility>

namespace glim_util::xml {
namespace {

// Chains of entities that refer to ones declared after them are not followed deeper than this.
constexpr int kMaxNesting = 64;

QString decodeHead(QByteArrayView head)
{
    if (head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff")) {
        QStringDecoder decoder(head.startsWith("\xff\xfe") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder(head.sliced(2));
    }
    return QString::fromUtf8(head);
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool endsName(QChar c)
{
    return isSpace(c) || c == u';' || c == u'%' || c == u'&' || c == u'"' || c == u'\'' || c == u'>' || c == u'[' ||
           c == u'<';
}

struct Entity {
    QString value;
    bool external = false;
};

struct Declarations {
    QHash<QString, Entity> general;
    QHash<QString, Entity> parameter;
    QList<std::pair<QString, bool>> order; // names as declared, with whether each is a parameter entity
    bool involved = false;                 // a parameter entity that could declare more was used
};

class Parser {
public:
    explicit Parser(const QString& text) : s(text) {}

    // The position after `end` from `from`, or -1.
    qsizetype after(qsizetype from, QStringView end) const
    {
        const qsizetype at = s.indexOf(end, from);
        return at < 0 ? -1 : at + end.size();
    }

    // The position after the '>' that closes the markup starting at `from`, quoted literals skipped; or -1.
    qsizetype afterMarkup(qsizetype from) const
    {
        for (qsizetype i = from; i < s.size(); ++i) {
            const QChar c = s.at(i);
            if (c == u'"' || c == u'\'') {
                const qsizetype close = s.indexOf(c, i + 1);
                if (close < 0)
                    return -1;
                i = close;
            } else if (c == u'>') {
                return i + 1;
            }
        }
        return -1;
    }

    qsizetype skipSpace(qsizetype i) const
    {
        while (i < s.size() && isSpace(s.at(i)))
            ++i;
        return i;
    }

    qsizetype nameEnd(qsizetype i) const
    {
        while (i < s.size() && !endsName(s.at(i)))
            ++i;
        return i;
    }

    // One "<!ENTITY" declaration from `i` (just after the keyword); the position after it, or -1.
    qsizetype entity(qsizetype i, Declarations& out) const
    {
        i = skipSpace(i);
        bool param = false;
        if (i < s.size() && s.at(i) == u'%') {
            param = true;
            i = skipSpace(i + 1);
        }
        const qsizetype end = nameEnd(i);
        const QString name = s.mid(i, end - i);
        i = skipSpace(end);
        if (i >= s.size())
            return -1;
        Entity e;
        const QChar q = s.at(i);
        if (q == u'"' || q == u'\'') {
            const qsizetype close = s.indexOf(q, i + 1);
            if (close < 0)
                return -1;
            e.value = s.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            e.external = true; // SYSTEM or PUBLIC: the engine does not fetch it
        }
        QHash<QString, Entity>& table = param ? out.parameter : out.general;
        if (!name.isEmpty() && !table.contains(name)) { // the first declaration of a name binds
            table.insert(name, e);
            out.order.append({name, param});
        }
        return afterMarkup(i);
    }

    // The internal subset from `i` (just after '['); the position of its ']', or -1 when it does not end in the text.
    qsizetype subset(qsizetype i, Declarations& out) const
    {
        while (i < s.size()) {
            i = skipSpace(i);
            if (i >= s.size())
                break;
            const QStringView rest = QStringView(s).sliced(i);
            qsizetype next = -1;
            if (rest.startsWith(u']')) {
                return i;
            } else if (rest.startsWith(u"<!--")) {
                next = after(i + 4, u"-->");
            } else if (rest.startsWith(u"<?")) {
                next = after(i + 2, u"?>");
            } else if (rest.startsWith(u"<!ENTITY")) {
                next = entity(i + 8, out);
            } else if (rest.startsWith(u"<!")) {
                next = afterMarkup(i + 2);
            } else if (rest.startsWith(u'%')) {
                const qsizetype end = nameEnd(i + 1);
                const auto pe = out.parameter.constFind(s.mid(i + 1, end - i - 1));
                if (pe != out.parameter.cend() && (pe->external || pe->value.contains(u'<')))
                    out.involved = true;
                next = end < s.size() && s.at(end) == u';' ? end + 1 : end;
            } else {
                next = i + 1; // not well-formed: the engine's parser stops there
            }
            if (next < 0)
                return -1;
            i = next;
        }
        return -1;
    }

    const QString& s;
};

class Expansion {
public:
    explicit Expansion(const Declarations& d) : m_d(d) {}

    // The length of the entity's text with every reference replaced, capped just above the limit; -1 when it stands
    // for itself, -2 when it nests too deep.
    qsizetype length(const QString& name, bool param, int depth)
    {
        const QString key = (param ? QLatin1Char('%') : QLatin1Char('&')) + name;
        if (const auto known = m_done.constFind(key); known != m_done.cend())
            return *known;
        if (depth > kMaxNesting)
            return -2;
        if (m_open.contains(key))
            return -1;
        const QHash<QString, Entity>& table = param ? m_d.parameter : m_d.general;
        const auto e = table.constFind(name);
        if (e == table.cend() || e->external)
            return name.size() + 2; // left as written (or an error) by the engine
        m_open.insert(key);
        const qsizetype n = valueLength(e->value, depth);
        m_open.remove(key);
        m_done.insert(key, n);
        return n;
    }

private:
    qsizetype valueLength(const QString& v, int depth)
    {
        static const QStringList predefined = {QStringLiteral("lt"), QStringLiteral("gt"), QStringLiteral("amp"),
                                               QStringLiteral("apos"), QStringLiteral("quot")};
        qsizetype total = 0;
        qsizetype nextSemi = 0; // the next ';' at or after the position searched from, kept so the scan stays linear
        for (qsizetype i = 0; i < v.size(); ++i) {
            const QChar c = v.at(i);
            if ((c == u'&' || c == u'%') && nextSemi >= 0 && nextSemi <= i)
                nextSemi = v.indexOf(u';', i + 1);
            const qsizetype semi = (c == u'&' || c == u'%') ? nextSemi : -1;
            if (semi < 0) {
                ++total;
            } else if (c == u'&' && i + 1 < v.size() && v.at(i + 1) == u'#') {
                ++total; // a character reference
                i = semi;
            } else {
                const QString name = v.mid(i + 1, semi - i - 1);
                qsizetype n = 1;
                if (c == u'%' || !predefined.contains(name)) {
                    n = length(name, c == u'%', depth + 1);
                    if (n < 0)
                        return n;
                }
                total += n;
                i = semi;
            }
            if (total > kMaxEntityExpansion)
                return kMaxEntityExpansion + 1;
        }
        return total;
    }

    const Declarations& m_d;
    QHash<QString, qsizetype> m_done;
    QSet<QString> m_open;
};

// The text the references to general entities in `body` stand for, all together, capped just above the limit.
qsizetype bodyExpansion(QStringView body, const Declarations& d, Expansion& expansion)
{
    qsizetype total = 0;
    for (qsizetype i = body.indexOf(u'&'); i >= 0; i = body.indexOf(u'&', i + 1)) {
        qsizetype end = i + 1;
        while (end < body.size() && !endsName(body.at(end)))
            ++end;
        if (end >= body.size() || body.at(end) != u';' || end == i + 1 || body.at(i + 1) == u'#')
            continue;
        const QString name = body.sliced(i + 1, end - i - 1).toString();
        i = end;
        if (!d.general.contains(name))
            continue; // a predefined entity, or an error the parser stops at
        const qsizetype n = expansion.length(name, false, 0);
        total += n < 0 ? kMaxDocumentExpansion + 1 : n;
        if (total > kMaxDocumentExpansion)
            return total;
    }
    return total;
}

EntityCheck evaluate(const Declarations& d, QStringView body, bool whole)
{
    Expansion expansion(d);
    bool deep = false;
    // In the order declared, so that a chain built up from its first entity is followed one step at a time.
    for (const auto& [name, param] : d.order) {
        const qsizetype n = expansion.length(name, param, 0);
        if (n == -1 || n > kMaxEntityExpansion)
            return EntityCheck::TooLarge;
        deep = deep || n == -2;
    }
    if (deep || d.involved)
        return EntityCheck::Unchecked;
    if (d.general.isEmpty())
        return EntityCheck::Fine;
    if (!whole)
        return EntityCheck::Unchecked; // the references past what was given can't be counted
    return bodyExpansion(body, d, expansion) > kMaxDocumentExpansion ? EntityCheck::TooLarge : EntityCheck::Fine;
}

EntityCheck checkText(const QString& text, bool whole)
{
    const Parser p(text);
    // What may come before the document type: a byte-order mark, the XML declaration, comments, instructions.
    qsizetype i = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    while (true) {
        i = p.skipSpace(i);
        const QStringView rest = QStringView(text).sliced(i);
        qsizetype next = -1;
        if (rest.startsWith(u"<?")) {
            next = p.after(i + 2, u"?>");
        } else if (rest.startsWith(u"<!--")) {
            next = p.after(i + 4, u"-->");
        } else if (rest.startsWith(u"<!DOCTYPE")) {
            break;
        } else {
            return EntityCheck::Fine; // the first element (or no XML at all): no document type declares anything
        }
        if (next < 0)
            return whole ? EntityCheck::Fine : EntityCheck::Unchecked;
        i = next;
    }
    // The document type's name and external identifier, up to its internal subset or its end.
    for (i += 9; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype close = text.indexOf(c, i + 1);
            if (close < 0)
                break;
            i = close;
        } else if (c == u'>') {
            return EntityCheck::Fine;
        } else if (c == u'[') {
            Declarations d;
            const qsizetype end = p.subset(i + 1, d);
            if (end < 0 && !whole)
                return EntityCheck::Unchecked;
            return evaluate(d, end < 0 ? QStringView() : QStringView(text).sliced(end), whole);
        }
    }
    return whole ? EntityCheck::Fine : EntityCheck::Unchecked;
}

} // namespace

EntityCheck checkDeclaredEntities(QByteArrayView head, bool whole)
{
    // Most documents declare nothing, which their start tells: the rest is decoded only when it counts.
    if (head.size() > kEntityScanBytes) {
        const EntityCheck start = checkText(decodeHead(head.first(kEntityScanBytes)), false);
        if (start != EntityCheck::Unchecked)
            return start;
    }
    return checkText(decodeHead(head), whole);
}

} // namespace glim_util::xml
