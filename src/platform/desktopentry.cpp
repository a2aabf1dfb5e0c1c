/*
 * Parses key-file text into ordered groups of raw key/value pairs, edits them, and writes them
 * back as UTF-8. Values stay escaped in memory: the readers unescape on the way out, the setters
 * escape on the way in, and both meet at rawValue and setRawValue. Exec has a second layer of
 * quoting inside the string escaping, so reading unescapes first and then splits, and writing
 * quotes each argument before escaping the joined line. Lookups that miss give empty results,
 * while a set creates the group it needs. Comments and blank lines are dropped by parsing and so
 * do not come back when the entry is written.
 */
#include "platform/desktopentry.h"

#include <QStringDecoder>

#include <algorithm>

namespace glim::platform {

namespace {

bool isFieldCode(const QString& arg)
{
    return arg == QLatin1String("%f") || arg == QLatin1String("%F") || arg == QLatin1String("%u") ||
           arg == QLatin1String("%U");
}

// A group header: "[name]" with nothing but blanks after it, the name not empty and free of brackets and controls.
bool groupHeader(QStringView line, QString* name)
{
    if (!line.startsWith(QLatin1Char('[')))
        return false;
    // The first ']' closes the name, so "[a]]" fails on the character left over and the name
    // itself can't hold a ']'.
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    for (const QChar c : line.mid(close + 1)) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    const QStringView inner = line.mid(1, close - 1);
    if (inner.isEmpty())
        return false;
    for (const QChar c : inner) {
        if (c == QLatin1Char('[') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    *name = inner.toString();
    return true;
}

// A key: not empty, no '=' or brackets except one locale suffix "[...]" at its end, no blank at either end.
bool validKey(QStringView key)
{
    if (key.isEmpty() || key.front() == QLatin1Char(' ') || key.back() == QLatin1Char(' '))
        return false;
    // For "Name[de]" the base is "Name" and the locale part "[de]". The size test below turns down
    // an empty "[]", and "Name [de]" fails because its base ends in a blank.
    const qsizetype open = key.indexOf(QLatin1Char('['));
    const QStringView base = open < 0 ? key : key.left(open);
    if (base.isEmpty() || base.contains(QLatin1Char(']')) || base.back() == QLatin1Char(' '))
        return false;
    if (open < 0)
        return true;
    const QStringView locale = key.mid(open);
    return locale.size() > 2 && locale.back() == QLatin1Char(']') &&
           locale.mid(1, locale.size() - 2).indexOf(QLatin1Char('[')) < 0 &&
           locale.mid(1, locale.size() - 2).indexOf(QLatin1Char(']')) < 0;
}

// Maps the letter after a backslash to its character. The default covers the escaped backslash and
// also unknown escapes, which lose their backslash: "\x" reads as "x".
QChar unescaped(QChar c)
{
    switch (c.unicode()) {
    case 's':
        return QLatin1Char(' ');
    case 'n':
        return QLatin1Char('\n');
    case 't':
        return QLatin1Char('\t');
    case 'r':
        return QLatin1Char('\r');
    default:
        return c;
    }
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& bytes, const Limits& limits)
{
    if (bytes.size() > limits.bytes)
        return std::nullopt;
    // Stateless makes a multi-byte sequence cut off at the end count as an error, where a stateful
    // decoder would wait for more bytes.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    if (decode.hasError() || text.contains(QChar(0)))
        return std::nullopt;
    DesktopEntry out;
    Group* current = nullptr;
    int lines = 0;
    // A final line break yields one more, empty line, and it counts: a text with three line breaks
    // uses four of the allowed lines, as do comments and blanks.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (++lines > limits.lines)
            return std::nullopt;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        while (!line.isEmpty() && (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t')))
            line = line.mid(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString name;
        // A line with '[' that is no valid header falls through to the pair check and is refused
        // there, since a key can't begin with a bracket.
        if (groupHeader(line, &name)) {
            // A repeated group continues the first one, as GLib reads it.
            current = nullptr;
            for (Group& g : out.m_groups) {
                if (g.name == name)
                    current = &g;
            }
            if (!current) {
                if (out.m_groups.size() >= limits.groups)
                    return std::nullopt;
                out.m_groups.append({name, {}});
                // Appending may move the groups in memory, so the pointer is taken afresh after
                // it; an older one must not be used past this point.
                current = &out.m_groups.last();
            }
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: "Exec=a b=c" has the
        // key "Exec" and the value "a b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            return std::nullopt;
        QStringView key = line.left(eq);
        while (!key.isEmpty() && (key.back() == QLatin1Char(' ') || key.back() == QLatin1Char('\t')))
            key.chop(1);
        if (!validKey(key))
            return std::nullopt;
        // Blanks before the value go, those at its end stay part of it.
        QStringView value = line.mid(eq + 1);
        while (!value.isEmpty() && (value.front() == QLatin1Char(' ') || value.front() == QLatin1Char('\t')))
            value = value.mid(1);
        current->entries.append({key.toString(), value.toString()});
    }
    return out;
}

// Writes values unchanged, so they must already be escaped to one line each. A blank line
// separates groups, and a group without entries still gets its header.
QByteArray DesktopEntry::toBytes() const
{
    QString text;
    for (const Group& g : m_groups) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + g.name + QStringLiteral("]\n");
        for (const auto& [key, value] : g.entries)
            text += key + QLatin1Char('=') + value + QLatin1Char('\n');
    }
    return text.toUtf8();
}

const DesktopEntry::Group* DesktopEntry::group(const QString& name) const
{
    for (const Group& g : m_groups) {
        if (g.name == name)
            return &g;
    }
    return nullptr;
}

// Finds the group or appends an empty one at the end. The reference holds until the next group is
// added.
DesktopEntry::Group& DesktopEntry::groupForWrite(const QString& name)
{
    for (Group& g : m_groups) {
        if (g.name == name)
            return g;
    }
    m_groups.append({name, {}});
    return m_groups.last();
}

QStringList DesktopEntry::groups() const
{
    QStringList out;
    for (const Group& g : m_groups)
        out << g.name;
    return out;
}

QStringList DesktopEntry::keys(const QString& name) const
{
    QStringList out;
    if (const Group* g = group(name)) {
        for (const auto& entry : g->entries) {
            // Comparison is exact, so "Name" and "Name[de]" are listed as two keys.
            if (!out.contains(entry.first))
                out << entry.first;
        }
    }
    return out;
}

// True for a key with an empty value too, which value() can't tell from a missing one.
bool DesktopEntry::contains(const QString& key, const QString& name) const
{
    const Group* g = group(name);
    if (!g)
        return false;
    for (const auto& entry : g->entries) {
        if (entry.first == key)
            return true;
    }
    return false;
}

QString DesktopEntry::rawValue(const QString& key, const QString& name) const
{
    const Group* g = group(name);
    if (!g)
        return {};
    // Searched from the end so that the last of repeated keys wins.
    for (qsizetype i = g->entries.size() - 1; i >= 0; --i) {
        if (g->entries.at(i).first == key)
            return g->entries.at(i).second;
    }
    return {};
}

QString DesktopEntry::value(const QString& key, const QString& name) const
{
    return desktopEntryUnescape(rawValue(key, name));
}

// Works on the raw value, because unescaping first would turn "\;" into a plain separator.
// "a\;b;c" gives "a;b" and "c".
QStringList DesktopEntry::listValue(const QString& key, const QString& name) const
{
    const QString raw = rawValue(key, name);
    QStringList out;
    QString item;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar n = raw.at(++i);
            item += n == QLatin1Char(';') ? n : unescaped(n);
        } else if (c == QLatin1Char(';')) {
            out << item;
            item.clear();
        } else {
            item += c;
        }
    }
    // Only an empty rest is dropped, so "a;b" and "a;b;" read alike while "a;;b" keeps its empty
    // middle item.
    if (!item.isEmpty())
        out << item;
    return out;
}

bool DesktopEntry::boolValue(const QString& key, const QString& name) const
{
    // Trimmed because parsing keeps blanks at the end of a value. The words are matched with case,
    // and a missing key reads as false.
    const QString v = rawValue(key, name).trimmed();
    return v == QLatin1String("true") || v == QLatin1String("1");
}

void DesktopEntry::setValue(const QString& key, const QString& value, const QString& name)
{
    setRawValue(key, desktopEntryEscape(value), name);
}

// Overwrites the first occurrence in place and removes the later ones, so the key keeps its
// position: setting A to 4 in A=1, B=2, A=3 leaves A=4, B=2.
void DesktopEntry::setRawValue(const QString& key, const QString& escaped, const QString& name)
{
    Group& g = groupForWrite(name);
    bool set = false;
    for (qsizetype i = 0; i < g.entries.size();) {
        if (g.entries[i].first != key) {
            ++i;
        } else if (!set) {
            g.entries[i].second = escaped;
            set = true;
            ++i;
        } else {
            g.entries.removeAt(i);
        }
    }
    if (!set)
        g.entries.append({key, escaped});
}

void DesktopEntry::setListValue(const QString& key, const QStringList& items, const QString& name)
{
    QString joined;
    // The ';' is escaped after the string escaping, otherwise its backslash would be doubled. Each
    // item ends in ';', so an empty last item survives: "a" and "" become "a;;", which listValue
    // reads back as two items.
    for (const QString& item : items)
        joined += desktopEntryEscape(item).replace(QLatin1Char(';'), QStringLiteral("\\;")) + QLatin1Char(';');
    setRawValue(key, joined, name);
}

void DesktopEntry::setBoolValue(const QString& key, bool value, const QString& name)
{
    setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"), name);
}

// Drops every occurrence of the key. The group stays even when this empties it, and a missing
// group is not created.
void DesktopEntry::remove(const QString& key, const QString& name)
{
    for (Group& g : m_groups) {
        if (g.name == name)
            g.entries.removeIf([&key](const auto& entry) { return entry.first == key; });
    }
}

QStringList DesktopEntry::exec() const
{
    QStringList argv;
    if (!splitDesktopExec(value(QStringLiteral("Exec")), &argv))
        return {};
    return argv;
}

// Two layers: the argument a$b is quoted as "a\$b", and setValue then doubles the backslash,
// giving "a\\$b" in the file. exec() undoes them in reverse.
void DesktopEntry::setExec(const QStringList& argv)
{
    QStringList parts;
    for (const QString& arg : argv)
        parts << desktopExecArgument(arg);
    setValue(QStringLiteral("Exec"), parts.join(QLatin1Char(' ')));
}

QString desktopEntryEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s"); // a reader drops blanks at the start of a value
        else if (c.unicode() != 0)       // a key file has no way to hold NUL: it would be refused whole
            out += c;
    }
    return out;
}

// A lone backslash at the very end has nothing to escape and is kept.
QString desktopEntryUnescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size())
            out += c;
        else
            out += unescaped(text.at(++i));
    }
    return out;
}

QString desktopExecArgument(const QString& arg)
{
    if (isFieldCode(arg))
        return arg;
    // Quoted only where a character asks for it: xdg-mime and xdg-open without a known desktop take the first word
    // as the program and split the rest at blanks, quotes and all.
    const bool plain = !arg.isEmpty() && std::all_of(arg.cbegin(), arg.cend(), [](QChar c) {
        return c.isLetterOrNumber() || QStringView(u"/._-+=,:@%").contains(c);
    });
    if (plain)
        return QString(arg).replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString out(QLatin1Char('"'));
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // Doubled so that the text is not taken for a field code: "50% off" is written as "50%%
        // off" in quotes.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

namespace {

// One argument of Exec once its quotes are gone. Without `field`, a field code standing alone in an unquoted argument
// stays for the caller and "%%" is a percent sign; with it, every code is filled in, quoted or not (as thumbnailers'
// hosts do).
QString finishExecArgument(const QString& arg, bool quoted, const DesktopExecFields& field)
{
    // An empty function means no replacement, which is how the two-argument splitDesktopExec asks
    // for it.
    if (!field) {
        if (!quoted && isFieldCode(arg))
            return arg;
        return QString(arg).replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    QString out;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (arg.at(i) != QLatin1Char('%') || i + 1 == arg.size()) {
            out += arg.at(i);
            continue;
        }
        // Taking the code along with its '%' keeps "%%s" from being read as a code: it gives "%s".
        // A '%' at the very end is copied as it is.
        const QChar code = arg.at(++i);
        out += code == QLatin1Char('%') ? QString(code) : field(code);
    }
    return out;
}

} // namespace

bool splitDesktopExec(const QString& exec, QStringList* argv)
{
    return splitDesktopExec(exec, argv, {});
}

// Collects one argument at a time, and quoted and bare pieces that touch join into one: a"b c"d
// gives "ab cd". *argv is set only on success, so a failed split leaves the caller's list as it
// was.
bool splitDesktopExec(const QString& exec, QStringList* argv, const DesktopExecFields& field)
{
    QStringList out;
    QString arg;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        QChar c = exec.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArg) {
                out << finishExecArgument(arg, quoted, field);
                arg.clear();
                inArg = quoted = false;
            }
            continue;
        }
        // Set before looking at the character, so that "" counts as an argument although it adds
        // no text.
        inArg = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
            for (++i; i < exec.size() && exec.at(i) != QLatin1Char('"'); ++i) {
                c = exec.at(i);
                // Inside double quotes a backslash escapes just these four characters; before
                // another one it stays as text.
                if (c == QLatin1Char('\\') && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec.at(i + 1)))
                    c = exec.at(++i);
                arg += c;
            }
            if (i >= exec.size())
                return false;
        } else if (c == QLatin1Char('\'')) {
            quoted = true;
            const qsizetype end = exec.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return false;
            arg += exec.mid(i + 1, end - i - 1);
            // Left on the closing quote, which the outer loop then steps over. Nothing is an
            // escape between single quotes.
            i = end;
        } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            arg += exec.at(++i);
        } else {
            arg += c;
        }
    }
    // The last argument has no blank after it to end it.
    if (inArg)
        out << finishExecArgument(arg, quoted, field);
    *argv = out;
    return true;
}

} // namespace glim::platform
