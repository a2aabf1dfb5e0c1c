#pragma once
// The highlighting engine's private state, shared by the line loop and the rule match (abstracthighlighter.cpp) and
// what the rules look up (rulelookups.cpp). The word probes called at every word are defined here, so that the
// loop inlines them.

#include "syntax/abstracthighlighter.h"
#include "syntax/definition_p.h"
#include "syntax/state_p.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace glim_syntax {

// A dynamic rule's compiled pattern is found by its text and its options together: two rules may read the same
// once the captures are in and still differ in case or greed.
struct DynamicRegexKey {
    QString pattern;
    quint8 options = 0;
    bool operator==(const DynamicRegexKey& o) const { return options == o.options && pattern == o.pattern; }
};

inline size_t qHash(const DynamicRegexKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.pattern, key.options);
}

class AbstractHighlighterPrivate {
public:
    Definition definition;
    Theme theme;
    std::vector<StackFrame> work; // reused between lines
    // The state last returned, whose stack `work` still holds: the next line that starts from it needs no copy.
    std::shared_ptr<const StateData> workOf;

    // Per rule: the first offset of the line at which it can match again (regular expressions and keywords), and
    // the line that holds for.
    struct SkipMark {
        quint32 line = 0;
        int offset = 0;
    };
    std::vector<SkipMark> skip;
    quint32 line = 0;
    // The captures of the last match at this offset (valid when capturesFresh), and the lists of popped frames:
    // a list and its strings are written over again, where fresh ones cost allocations at every match.
    QStringList captures;
    bool capturesFresh = false;
    std::vector<QStringList> spareCaptures;
    QHash<DynamicRegexKey, Regex> dynamicRegexes;
    qint64 dynamicChars = 0; // pattern characters held by dynamicRegexes
    RegexMatcher matcher;

    // Work done so far (rule tries, switches that consume nothing, and what regular expressions and long scans
    // cost beyond one try) and characters seen, for the bounds below; the bound of the line being highlighted.
    qint64 spent = 0;
    qint64 characters = 0;
    qint64 lineBound = 0;
    bool gaveUp = false;
    bool lineStopped = false; // asked by the derived class for the line being highlighted

    // The words the keyword rules look up at the current offset, for the last two sets of delimiters asked (C++
    // asks two in turn at every identifier).
    std::array<WordProbe, 2> words;
    int lastWord = 0;

    int matchRule(const Rule& rule, QStringView text, int offset, const QStringList& captures,
                  QStringList* newCaptures);
    // Tried for most rules of most contexts, at every word: kept out of matchRule's call.
    inline int matchKeyword(const Rule& rule, QStringView text, int offset);
    // The word at offset as the rule's delimiters end it.
    [[gnu::always_inline]] inline WordProbe& probeWord(const Rule& rule, QStringView text, int offset);
    WordProbe& scanWord(const Rule& rule, QStringView text, int offset);
    const Regex& dynamicRegex(const Rule& rule, const QStringList& captures);
    bool switchContext(const ContextSwitch& sw, QStringList&& captures);
    // The switch of a matched rule, with the captures of its match if it made any.
    void switchWithCaptures(const ContextSwitch& sw);
    void popFrame();
};

// Characters a scan may pass for one unit of work (the bounds are in abstracthighlighter.cpp).
inline constexpr qint64 kScanCharsPerUnit = 64;

inline WordProbe& AbstractHighlighterPrivate::probeWord(const Rule& rule, QStringView text, int offset)
{
    const auto holds = [&](const WordProbe& w) {
        return w.line == line && w.offset == offset && w.delimiters == rule.delimitersId;
    };
    if (rule.delimitersId != 0) {
        if (holds(words[std::size_t(lastWord)]))
            return words[std::size_t(lastWord)];
        if (holds(words[std::size_t(1 - lastWord)])) {
            lastWord = 1 - lastWord;
            return words[std::size_t(lastWord)];
        }
        // The word other delimiters just ended here is this rule's too when none of its characters is one of this
        // rule's delimiters and what ended it is: a look at each character instead of a scan that hashes them, and
        // none at all when this rule's delimiters are all among the others' (the word holds none of those).
        const WordProbe& other = words[std::size_t(lastWord)];
        if (const DelimiterTable* table = rule.delimiterTable;
            table && other.line == line && other.offset == offset && other.delimiters != 0) {
            const std::size_t end = std::size_t(offset) + other.word.size();
            if ((end == std::size_t(text.size()) || table->contains(text.utf16()[end])) &&
                ((other.table && table->within(*other.table)) ||
                 std::none_of(other.word.begin(), other.word.end(), [&](char16_t c) { return table->contains(c); }))) {
                WordProbe& word = words[std::size_t(1 - lastWord)];
                word.line = line;
                word.offset = offset;
                word.delimiters = rule.delimitersId;
                word.word = other.word;
                word.hash = other.hash;
                word.table = table;
                word.folded = false;
                lastWord = 1 - lastWord;
                return word;
            }
        }
    }
    return scanWord(rule, text, offset);
}

inline int AbstractHighlighterPrivate::matchKeyword(const Rule& rule, QStringView text, int offset)
{
    if (!rule.keywords)
        return offset;
    WordProbe& word = probeWord(rule, text, offset);
    if (word.word.empty())
        return offset;
    const int end = offset + int(word.word.size());
    if (rule.keywords->contains(word, !rule.insensitive))
        return end;
    // No keyword can start inside this word.
    skip[rule.index] = {line, end};
    return offset;
}

} // namespace glim_syntax
