/*
 * Works out the set of characters a match of a regular expression can begin with, by a recursive
 * descent over the pattern text that shares one read position, i. An alternative is read only
 * until an atom that must consume a character; its remainder is skipped just closely enough to
 * find where it ends. Each parsing step returns false for syntax it does not handle, and that
 * false travels straight up to the caller as "unknown". Sets are only ever added to, so the
 * alternatives of a group or pattern merge into one result.
 */
#include "syntax/regexfirstchars.h"

namespace glim_syntax {

namespace {

using FirstChars = std::bitset<kFirstCharsSize>;
constexpr std::size_t kOther = kFirstCharsSize - 1; // any character beyond ASCII

// A conservative look at the start of a regular expression: which ASCII characters can a non-empty match begin
// with? Anything this does not understand makes the answer "unknown", never a wrong "no".
class RegexFirstChars {
public:
    // Keeps a view of the pattern, not a copy, so the text must outlive this object. The position
    // starts at 0 and is not reset, so an object is good for one run.
    RegexFirstChars(QStringView pattern, bool insensitive) : p(pattern), insensitive(insensitive) {}

    bool run(FirstChars& out)
    {
        bool canBeEmpty = false;
        // A position short of the end means an unmatched ')' stopped the parse; one past the end
        // means a trailing backslash was skipped as a pair. Both give "unknown".
        if (!alternatives(out, canBeEmpty) || i != p.size())
            return false;
        // A pattern that can match nothing, such as "a*", succeeds in front of any character, so
        // its set could not rule a position out.
        return !canBeEmpty;
    }

private:
    QStringView p;
    bool insensitive;
    qsizetype i = 0;

    void add(FirstChars& out, char16_t c) const
    {
        // Characters from 128 up share the single last bit, so the set cannot tell them apart.
        if (c >= 128) {
            out.set(kOther);
            return;
        }
        out.set(c);
        if (insensitive) {
            out.set(QChar(c).toLower().unicode());
            out.set(QChar(c).toUpper().unicode());
            // K and S have case partners beyond ASCII (the Kelvin sign, the long s).
            if (c == 'k' || c == 'K' || c == 's' || c == 'S')
                out.set(kOther);
        }
    }
    static void addRange(FirstChars& out, char16_t a, char16_t b)
    {
        // The c < 128 bound keeps the index within the ASCII bits.
        for (char16_t c = a; c <= b && c < 128; ++c)
            out.set(c);
    }
    static void addClass(FirstChars& out, char16_t esc)
    {
        out.set(kOther); // with Unicode properties, digits, letters and spaces beyond ASCII too
        switch (esc) {
        case 'd':
            addRange(out, '0', '9');
            break;
        case 'w':
            addRange(out, '0', '9');
            addRange(out, 'a', 'z');
            addRange(out, 'A', 'Z');
            out.set('_');
            break;
        case 's':
            for (char16_t c : {u' ', u'\t', u'\n', u'\r', u'\f', u'\v'})
                out.set(c);
            break;
        }
    }
    // The capital forms \D, \W and \S are left out on purpose of the parse: they reach
    // literalEscape, which refuses letters, and the answer becomes "unknown".
    static bool isClassEscape(char16_t c) { return c == 'd' || c == 'w' || c == 's'; }
    static bool literalEscape(char16_t c, char16_t& out)
    {
        switch (c) {
        case 't':
            out = '\t';
            return true;
        case 'n':
            out = '\n';
            return true;
        case 'r':
            out = '\r';
            return true;
        case 'f':
            out = '\f';
            return true;
        case 'e':
            out = 0x1b;
            return true;
        default:
            // Escaped ASCII punctuation stands for itself, so "\." gives '.'. Other letters and
            // digits are refused, since they may be back-references, code points or classes: "\1"
            // and "\x41" both end as "unknown".
            if (c < 128 && !QChar(c).isLetterOrNumber()) {
                out = c;
                return true;
            }
            return false;
        }
    }

    // alternatives := sequence ('|' sequence)*, up to an unmatched ')' or the end.
    bool alternatives(FirstChars& out, bool& canBeEmpty)
    {
        canBeEmpty = false;
        for (;;) {
            bool empty = false;
            if (!sequence(out, empty))
                return false;
            // One empty alternative is enough to make the whole group skippable: "(a|)b" can begin
            // with a or b.
            canBeEmpty = canBeEmpty || empty;
            if (i < p.size() && p[i] == u'|') {
                ++i;
                continue;
            }
            return true;
        }
    }

    // Skips to the end of the current alternative (before '|' or ')' at this depth, or the end).
    bool skipRest()
    {
        int depth = 0;
        while (i < p.size()) {
            const QChar c = p[i];
            if (c == u'\\') {
                // The escaped character is jumped over so that "\)" or "\|" does not end the
                // alternative. After a trailing backslash this leaves i one past the end, which
                // run rejects.
                i += 2;
                continue;
            }
            // Brackets and bars inside a class are plain characters, so the class is skipped as a
            // unit and must not change depth.
            if (c == u'[') {
                if (!skipClass())
                    return false;
                continue;
            }
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                // The ')' is left unread, because it belongs to the group whose atom call is
                // waiting for it.
                if (depth == 0)
                    return true;
                --depth;
            } else if (c == u'|' && depth == 0) {
                return true;
            }
            ++i;
        }
        // Running out of text inside an open group is an error, not the end of an alternative.
        return depth == 0;
    }

    // Moves from '[' to just after the matching ']' without collecting anything. False means the
    // class is never closed.
    bool skipClass()
    {
        ++i; // '['
        if (i < p.size() && p[i] == u'^')
            ++i;
        // A ']' directly after "[" or "[^" is a member of the class, not its end, so "[]a]" is
        // skipped whole.
        if (i < p.size() && p[i] == u']')
            ++i;
        while (i < p.size() && p[i] != u']') {
            if (p[i] == u'\\')
                ++i;
            else if (p[i] == u'[' && i + 1 < p.size() && p[i + 1] == u':') {
                const qsizetype end = p.indexOf(u":]", i + 2);
                if (end < 0)
                    return false;
                // Lands on the ']' of ":]"; the increment below then passes it, so it is not taken
                // for the end of the class.
                i = end + 1;
            }
            ++i;
        }
        if (i >= p.size())
            return false;
        ++i;
        return true;
    }

    // "[:name:]" or "[:^name:]" inside a class: the ASCII characters it holds (the same with Unicode properties),
    // and, but for "[:ascii:]", characters beyond.
    bool posixClass(FirstChars& out)
    {
        // Expects p[i] to be '['. A '[' in a class without a following ':' gives "unknown" instead
        // of being read as a literal.
        if (i + 1 >= p.size() || p[i + 1] != u':')
            return false;
        const qsizetype end = p.indexOf(u":]", i + 2);
        if (end < 0)
            return false;
        // In "[[:alpha:]]" the inner '[' is at 1 and end is 8, so the name is the 5 characters
        // from 3, and parsing resumes at 10.
        QStringView name = p.mid(i + 2, end - i - 2);
        const bool negated = name.startsWith(u'^');
        if (negated)
            name = name.mid(1);
        FirstChars set;
        for (char16_t c = 0; c < 128; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            const bool space = c == ' ' || (c >= '\t' && c <= '\r');
            bool in = false;
            if (name == u"ascii")
                in = true;
            else if (name == u"alpha")
                in = letter;
            else if (name == u"digit")
                in = digit;
            else if (name == u"alnum")
                in = letter || digit;
            else if (name == u"word")
                in = letter || digit || c == '_';
            else if (name == u"upper" || name == u"lower")
                in = letter; // both cases: a caseless pattern takes either
            else if (name == u"space")
                in = space;
            else if (name == u"blank")
                in = c == ' ' || c == '\t';
            else if (name == u"xdigit")
                in = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            else if (name == u"punct")
                in = c > ' ' && c < 127 && !letter && !digit;
            else if (name == u"cntrl")
                in = c < ' ' || c == 127;
            else if (name == u"graph")
                in = c > ' ' && c < 127;
            else if (name == u"print")
                in = c >= ' ' && c < 127;
            else
                return false;
            set.set(c, in != negated);
        }
        if (negated || name != u"ascii")
            set.set(kOther);
        out |= set;
        i = end + 2;
        return true;
    }

    // Adds the members of a class to out and leaves i after its ']'. On false, out may already
    // hold some of them.
    bool charClass(FirstChars& out)
    {
        ++i; // '['
        if (i < p.size() && p[i] == u'^')
            return false; // negated: anything else can start a match
        bool first = true;
        // The first flag lets a leading ']' through as a member.
        while (i < p.size() && (p[i] != u']' || first)) {
            first = false;
            char16_t c = p[i].unicode();
            if (c == '[') {
                if (!posixClass(out))
                    return false;
                continue;
            }
            if (c == '\\') {
                if (i + 1 >= p.size())
                    return false;
                const char16_t e = p[i + 1].unicode();
                i += 2;
                if (isClassEscape(e)) {
                    addClass(out, e);
                    // A class escape cannot start a range, so a '-' after it is read as a
                    // character of its own on the next pass.
                    continue;
                }
                // In a class "\b" is not a word boundary; literalEscape refuses it, so it gives
                // "unknown".
                if (!literalEscape(e, c))
                    return false;
            } else {
                ++i;
            }
            // A '-' just before ']' is literal: "[a-]" holds 'a' and '-'.
            if (i + 1 < p.size() && p[i] == u'-' && p[i + 1] != u']') {
                char16_t hi = p[i + 1].unicode();
                i += 2;
                if (hi == '\\') {
                    if (i >= p.size() || !literalEscape(p[i].unicode(), hi))
                        return false;
                    ++i;
                }
                if (hi < c)
                    return false;
                // Goes through add, not addRange, so a caseless "[a-c]" also gets A, B and C. The
                // x < 128 bound also keeps the 16-bit counter from wrapping when hi is 0xFFFF.
                for (char16_t x = c; x <= hi && x < 128; ++x)
                    add(out, x);
                if (hi >= 128)
                    out.set(kOther);
                continue;
            }
            add(out, c);
        }
        if (i >= p.size())
            return false;
        ++i; // ']'
        return true;
    }

    // Reads one atom; zeroWidth atoms (anchors, lookarounds) add nothing and can be empty.
    bool atom(FirstChars& set, bool& canBeEmpty)
    {
        canBeEmpty = false;
        // The caller guarantees i < p.size().
        const char16_t c = p[i].unicode();
        switch (c) {
        case '^':
        case '$':
            ++i;
            canBeEmpty = true;
            return true;
        case '.':
            // A dot could begin with nearly anything, so a set would be of no use.
            return false;
        case '[':
            return charClass(set);
        case '(': {
            ++i;
            if (i < p.size() && p[i] == u'?') {
                if (i + 1 >= p.size())
                    return false;
                const QChar k = p[i + 1];
                if (k == u':' || k == u'>' || k == u'|') {
                    i += 2;
                } else if (k == u'=' || k == u'!' ||
                           (k == u'<' && i + 2 < p.size() && (p[i + 2] == u'=' || p[i + 2] == u'!'))) {
                    // Lookaround: zero width, skip it.
                    int depth = 1;
                    // Steps onto the character after '?'. Depth starts at 1 for the parenthesis
                    // already read, and the loop ends just after its partner.
                    ++i;
                    while (i < p.size() && depth > 0) {
                        if (p[i] == u'\\')
                            ++i;
                        else if (p[i] == u'[') {
                            if (!skipClass())
                                return false;
                            continue;
                        } else if (p[i] == u'(')
                            ++depth;
                        else if (p[i] == u')')
                            --depth;
                        ++i;
                    }
                    if (depth != 0)
                        return false;
                    // What follows a lookaround still decides the first character: "(?=x)ab" gives
                    // only 'a'.
                    canBeEmpty = true;
                    return true;
                } else if (k == u'<' || k == u'P' || k == u'\'') {
                    const qsizetype end = p.indexOf(k == u'\'' ? u'\'' : u'>', i + 2);
                    if (end < 0)
                        return false;
                    i = end + 1;
                } else {
                    return false; // inline options and the rest
                }
            }
            // The group's characters go straight into the atom's set, and the group can be empty
            // if one of its alternatives can.
            if (!alternatives(set, canBeEmpty))
                return false;
            if (i >= p.size() || p[i] != u')')
                return false;
            ++i;
            return true;
        }
        case '\\': {
            if (i + 1 >= p.size())
                return false;
            const char16_t e = p[i + 1].unicode();
            i += 2;
            if (e == 'b' || e == 'B' || e == 'A' || e == 'z' || e == 'Z' || e == 'G') {
                // These assertions consume nothing, so the sequence goes on to the next atom.
                canBeEmpty = true;
                return true;
            }
            if (isClassEscape(e)) {
                addClass(set, e);
                return true;
            }
            char16_t lit = 0;
            if (!literalEscape(e, lit))
                return false;
            add(set, lit);
            return true;
        }
        case '|':
        case ')':
        case '*':
        case '+':
        case '?':
        case '{':
            // A quantifier with nothing before it is refused, which also turns "(*" constructs
            // into "unknown".
            return false;
        default:
            add(set, c);
            ++i;
            return true;
        }
    }

    // sequence := (atom quantifier?)*
    bool sequence(FirstChars& out, bool& canBeEmpty)
    {
        // Holds until an atom that must consume something is found, so an empty alternative
        // reports that it can be empty.
        canBeEmpty = true;
        while (i < p.size() && p[i] != u'|' && p[i] != u')') {
            FirstChars set;
            bool empty = false;
            if (!atom(set, empty))
                return false;
            if (i < p.size()) {
                const QChar q = p[i];
                if (q == u'?' || q == u'*') {
                    // An optional atom leaves the next one as a possible start too: "a?b" gives a
                    // and b.
                    empty = true;
                    ++i;
                } else if (q == u'+') {
                    ++i;
                } else if (q == u'{') {
                    const qsizetype end = p.indexOf(u'}', i);
                    if (end < 0)
                        return false;
                    // A minimum of zero makes the atom optional, so "a{0,3}b" gives a and b, while
                    // "a{2}b" gives only a.
                    if (p.mid(i + 1).startsWith(u'0') || p.mid(i + 1).startsWith(u','))
                        empty = true;
                    i = end + 1;
                }
                if (i < p.size() && (p[i] == u'?' || p[i] == u'+'))
                    ++i; // lazy or possessive
            }
            out |= set;
            if (!empty) {
                canBeEmpty = false;
                // No later atom can supply the first character now, so syntax that atom would
                // refuse does no harm here: "ab.c" still gives just 'a'.
                return skipRest();
            }
        }
        return true;
    }
};

} // namespace

// Adds to out without clearing it, so pass an empty set for this pattern's characters alone. When
// the result is false, out may be partly filled and must not be used to rule a character out.
bool regexFirstChars(QStringView pattern, bool insensitive, FirstChars& out)
{
    return RegexFirstChars(pattern, insensitive).run(out);
}

} // namespace glim_syntax
