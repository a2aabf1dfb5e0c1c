#pragma once
// Internal data of the engine: definitions, contexts, rules, keyword lists and formats. Everything of one repository
// lives in one RepositoryData; handles keep it alive through shared_ptr aliasing, so the raw pointers between the
// pieces stay valid as long as any handle exists.

#include "syntax/definition.h"
#include "syntax/foldingregion.h"
#include "syntax/format.h"
#include "syntax/regex.h"
#include "syntax/theme.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <bitset>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace glim_syntax {

// The largest definition file read: the built-in ones stay under a megabyte; a package's larger file is refused.
inline constexpr qint64 kMaxDefinitionBytes = 8 * 1024 * 1024;

class DefinitionData;
class RepositoryData;
struct Context;

class FormatData {
public:
    QString definitionName;
    QString name;
    quint16 id = 0;
    Theme::TextStyle defaultStyle = Theme::Normal;
    QRgb textColor = 0;
    QRgb selectedTextColor = 0;
    QRgb backgroundColor = 0;
    QRgb selectedBackgroundColor = 0;
    qint8 bold = -1; // -1: the theme decides
    qint8 italic = -1;
    qint8 underline = -1;
    qint8 strikeThrough = -1;
    bool spellCheck = true;

    static Format handle(const FormatData* d) { return Format(d); }
    // The theme's custom style for this format, if it has one.
    static const struct TextStyleData* themeOverride(const FormatData* d, const Theme& theme);
};

struct WordDelimiters {
    std::bitset<128> ascii;
    QString other; // delimiters outside ASCII (rare)

    WordDelimiters();
    bool contains(QChar c) const { return c.unicode() < 128 ? ascii[c.unicode()] : other.contains(c); }
    void add(const QString& chars);
    void remove(const QString& chars);
    bool operator==(const WordDelimiters& o) const { return ascii == o.ascii && other == o.other; }
};

// The same set as a table of bytes, shared by the keyword rules that use it: a word is scanned at nearly every
// identifier, and one load a character is half the cost of a bit test.
struct DelimiterTable {
    std::array<bool, 128> ascii{};
    QString other;
    // The ASCII delimiters as bits: characters 0-63, 64-127.
    quint64 low = 0;
    quint64 high = 0;

    explicit DelimiterTable(const WordDelimiters& d) : other(d.other)
    {
        for (std::size_t c = 0; c < 128; ++c) {
            ascii[c] = d.ascii[c];
            if (d.ascii[c])
                (c < 64 ? low : high) |= quint64(1) << (c & 63);
        }
    }
    // Whether every delimiter of this table is one of `than`'s too.
    bool within(const DelimiterTable& than) const
    {
        return (low & ~than.low) == 0 && (high & ~than.high) == 0 && (other.isEmpty() || other == than.other);
    }
    bool contains(char16_t c) const { return c < 128 ? ascii[c] : other.contains(QChar(c)); }
};

// A set of words, built once and then only asked: the words back to back in one array and an open-addressed table of
// them. A keyword rule asks at nearly every word of the text, and a node-based set's division, byte-wise hash and
// pointer chase were most of that.
class WordSet {
public:
    // The hash a word is filed under, also taken a character at a time: hashStep over the characters from
    // kHashSeed, then hashEnd.
    static constexpr quint32 kHashSeed = 2166136261u;
    static quint32 hashStep(quint32 h, char16_t c) { return (h ^ c) * 16777619u; }
    static quint32 hashEnd(quint32 h) { return h ^ (h >> 15); }
    static quint32 hash(std::u16string_view word)
    {
        quint32 h = kHashSeed;
        for (const char16_t c : word)
            h = hashStep(h, c);
        return hashEnd(h);
    }

    void insert(std::u16string_view word);
    // Room for this many words without growing on the way.
    void reserve(std::size_t words);
    bool contains(std::u16string_view word) const { return contains(word, hash(word)); }
    [[gnu::always_inline]] bool contains(std::u16string_view word, quint32 h) const
    {
        // The table is large for long lists, and most words asked start with a character no word of the list
        // starts with, or are shorter or longer than all: those are answered without it.
        if (word.size() < m_minLength || word.size() > m_maxLength || !m_firstChars[std::min<char16_t>(word[0], 128)])
            return false;
        // A long list's table is larger than the first-level cache, the filter is not: most words asked are no
        // keyword, and their bit is clear.
        const std::size_t bit = h & m_filterMask;
        if ((m_filter[bit >> 6] >> (bit & 63) & 1) == 0)
            return false;
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.length == 0)
                return false;
            if (slot.hash == h && slot.length == word.size() &&
                std::u16string_view(m_chars.data() + slot.offset, slot.length) == word)
                return true;
        }
    }
    std::size_t size() const { return m_count; }

private:
    struct Slot {
        quint32 offset = 0;
        quint32 length = 0; // 0: empty (no word is empty)
        quint32 hash = 0;
    };
    void grow(std::size_t size); // a power of two
    void setFilterBit(quint32 h) { m_filter[(h & m_filterMask) >> 6] |= quint64(1) << (h & 63); }

    std::vector<char16_t> m_chars;
    std::vector<Slot> m_slots; // a power of two, at most half full
    // A bit per hash value modulo eight times the slots, set for every word's: a clear bit says no at one load.
    std::vector<quint64> m_filter{0, 0};
    std::size_t m_filterMask = 127;
    std::size_t m_minLength = 1;
    std::size_t m_maxLength = 0;   // 0: no word
    std::bitset<129> m_firstChars; // the words' first characters, 128 standing for any beyond ASCII
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// The string with every character case-folded, for comparisons that ignore case.
std::u16string foldCase(QStringView s);

// The word at an offset as the keyword rules of one set of delimiters see it, kept while the rules of a context are
// tried there: each of them asks its own list for the same word, and the scan and the hashes are done once.
struct WordProbe {
    quint32 line = 0; // the highlighter's line count, offset and delimiters it was taken at
    int offset = -1;
    quint32 delimiters = 0;
    std::u16string_view word;
    quint32 hash = 0;
    const DelimiterTable* table = nullptr; // the delimiters' table, when the word was scanned with one
    bool folded = false; // foldedWord and foldedHash are set
    std::u16string foldedWord;
    quint32 foldedHash = 0;

    void fold()
    {
        foldedWord.resize(word.size());
        for (std::size_t i = 0; i < word.size(); ++i)
            foldedWord[i] = QChar(word[i]).toCaseFolded().unicode();
        foldedHash = WordSet::hash(foldedWord);
        folded = true;
    }
};

struct KeywordList {
    QString name;
    QStringList items;    // own items, trimmed
    QStringList includes; // "list" or "list##Definition"
    bool resolved = false;
    bool resolving = false;
    QStringList all; // own items plus included ones
    WordSet caseSensitive;
    // The words folded, made on the first look-up that ignores case: most lists are never asked so.
    const WordSet& caseFolded() const
    {
        if (!m_foldedReady.load(std::memory_order_acquire))
            buildFolded();
        return m_caseFolded;
    }
    int minLength = 0;
    int maxLength = 0;

    std::bitset<128> firstChars; // ASCII first characters of the items, both cases
    bool nonAsciiFirstChar = false;

    bool contains(QStringView word, bool caseSensitiveMatch) const;
    // The same for the probe's word.
    [[gnu::always_inline]] bool contains(WordProbe& probe, bool caseSensitiveMatch) const
    {
        const std::size_t size = probe.word.size();
        if (size < std::size_t(minLength) || size > std::size_t(maxLength))
            return false;
        const char16_t first = probe.word.front();
        if (first < 128 ? !firstChars[first] : !nonAsciiFirstChar)
            return false;
        if (caseSensitiveMatch)
            return caseSensitive.contains(probe.word, probe.hash);
        if (!probe.folded)
            probe.fold();
        return caseFolded().contains(probe.foldedWord, probe.foldedHash);
    }

private:
    void buildFolded() const;
    mutable WordSet m_caseFolded;
    mutable std::atomic<bool> m_foldedReady = false;
    mutable std::mutex m_folding; // highlighters of several threads may ask first at once
};

struct ContextSwitch {
    QString spec; // as written, resolved by the loader
    int popCount = 0;
    Context* context = nullptr;
    bool isStay() const { return popCount == 0 && !context; }
};

enum class RuleType : quint8 {
    DetectChar,
    Detect2Chars,
    AnyChar,
    StringDetect,
    WordDetect,
    RegExpr,
    Keyword,
    Int,
    Float,
    HlCOct,
    HlCHex,
    HlCStringChar,
    HlCChar,
    RangeDetect,
    LineContinue,
    DetectSpaces,
    DetectIdentifier,
    IncludeRules
};

struct Rule {
    // What a try reads first, together at the start: a rule tried at nearly every offset should cost one cache line.
    RuleType type = RuleType::DetectChar;
    bool lookAhead = false;
    bool firstNonSpace = false;
    bool dynamic = false;
    bool insensitive = false;
    bool hasAttribute = false; // attribute is valid: asked at every match
    QChar c1;
    QChar c2;
    int column = -1;
    int index = 0;            // unique within the repository, for the per-line match cache
    quint32 delimitersId = 0; // the same for the same delimiters within a repository; 0: not shared
    const DelimiterTable* delimiterTable = nullptr; // with delimitersId
    KeywordList* keywords = nullptr;
    Format attribute;
    WordDelimiters delimiters;

    DefinitionData* def = nullptr;
    QString attributeName;
    ContextSwitch context;
    FoldingRegion beginRegion;
    FoldingRegion endRegion;
    bool hasInsensitive = false;
    bool minimal = false;
    bool needCaptures = false; // a regular expression that pushes a context
    QString additionalDelimiters;
    QString weakDelimiters;

    int captureIndex = -1; // dynamic DetectChar
    QString str;           // String, AnyChar set, list name, include target
    QString strFolded;     // case-folded String for insensitive StringDetect/WordDetect
    bool includeAttrib = false;
    Regex regex;
    Regex::Options regexOptions;
    bool regexUsable = false;     // compiled and not empty
    bool regexFirstKnown = false; // regexFirst lists every character a match can start with (see regexfirstchars.h)
    std::bitset<129> regexFirst;
};

struct Context {
    DefinitionData* def = nullptr;
    QString name;
    QString attributeName;
    Format attribute;
    ContextSwitch lineEndContext;
    ContextSwitch lineEmptyContext;
    ContextSwitch fallthroughContext;
    bool fallthrough = false;
    bool dynamic = false;
    bool noIndentationBasedFolding = false;

    std::vector<std::unique_ptr<Rule>> ownRules; // as written, IncludeRules included
    std::vector<const Rule*> rules;              // IncludeRules expanded
    quint8 flattenState = 0;                     // 0 not yet, 1 in progress, 2 done

    // A rule in the table with what decides whether it is tried at an offset, so that a rule passed over is not
    // read at all.
    struct Candidate {
        const Rule* rule;
        int column;
        int index;
        RuleType type;
        bool firstNonSpace;
        bool marksSkip; // may leave a mark that it can't match again before some offset of the line
        bool gated;     // any of the three above may pass it over: most rules are tried at once
        // Matches one character wherever the table lists it for an ASCII character (a fixed DetectChar, AnyChar):
        // the table already compared that character.
        bool oneAtAscii;
    };
    // Keyword rules that follow each other among the rules a character can start and ignore case alike, each
    // without a column or first-non-space condition: every word of their lists (folded when they ignore case), one
    // set for each of the (at most two) sets of word delimiters among them, which tells at once that all of a
    // group's rules fail. Rules between them that can't start at that character don't part them: the eleven
    // keyword lists C++ asks at every identifier, in four places of its rules and with two sets of delimiters, make
    // one run.
    struct KeywordRun {
        static constexpr int kMaxGroups = 2;
        quint16 length = 0; // the positions after the marker that belong to it
        quint8 groups = 0;
        std::array<const Rule*, kMaxGroups> probe{}; // a rule of each group: the word ends at its delimiters
        std::array<const WordSet*, kMaxGroups> words{};
        // Bit k: the run's k-th rule is of the second group (its first 64 rules; later ones are told by their rule).
        quint64 secondGroup = 0;
    };
    // The rules that can match at each ASCII character, and at any other one (class 128), in rule order; built on
    // first use. One small array of positions for all classes: with a list of candidates of its own for each
    // character, a context held some 90 KB, and the lists of a few contexts no longer fitted the caches.
    struct CharTable {
        // A position at or above this marks a keyword run, runs[position - kFirstRun], over the positions after it;
        // below it a position is a candidate's (a context holds at most 4,096 rules).
        static constexpr quint16 kFirstRun = 0x8000;
        std::vector<Candidate> candidates; // the context's rules
        std::vector<quint16> positions; // class c's candidates are positions[begin[c]] .. positions[begin[c + 1] - 1]
        std::array<quint32, 130> begin{};
        std::vector<KeywordRun> runs;
    };
    mutable std::unique_ptr<CharTable> charTable;
    mutable std::atomic<const CharTable*> charTableReady = nullptr; // set once built: the check at every switch
    mutable std::once_flag charTableOnce; // highlighters of several threads may share the context
    const CharTable& table() const
    {
        if (const CharTable* t = charTableReady.load(std::memory_order_acquire))
            return *t;
        return buildTable();
    }
    const CharTable& buildTable() const;
};

// Whether the rule can match at a position holding the ASCII character c (false only when it surely cannot).
bool ruleCanStartWith(const Rule& rule, char16_t c);
// Whether it can match at a position holding some character beyond ASCII.
bool ruleCanStartBeyondAscii(const Rule& rule);

class DefinitionData {
public:
    RepositoryData* repo = nullptr;
    std::weak_ptr<RepositoryData> repoRef;

    // Header (read when the repository is built).
    QString filePath;
    QString name;
    QString section;
    QStringList extensions;
    QStringList mimeTypes;
    int version = 0;
    int priority = 0;
    bool hidden = false;
    QString style;
    QString indenter;
    QString author;
    QString license;

    // Body (read on first use).
    enum class LoadState : quint8 { Header, Loading, Loaded, Resolving, Ready, Failed };
    // Changed only under the repository's loadMutex; read without it to find a ready definition.
    std::atomic<LoadState> state = LoadState::Header;
    bool caseSensitive = true;
    WordDelimiters delimiters;
    QString wordWrapDelimiters;
    bool indentationBasedFolding = false;
    QStringList foldingIgnoreList;
    QString singleLineComment;
    QString multiLineCommentStart;
    QString multiLineCommentEnd;
    bool hasFoldingRegions = false;

    std::vector<std::unique_ptr<Context>> contexts;
    QHash<QString, Context*> contextByName;
    std::vector<std::unique_ptr<KeywordList>> keywordLists;
    QHash<QString, KeywordList*> keywordListByName;
    std::vector<std::unique_ptr<FormatData>> formats;
    QHash<QString, FormatData*> formatByName;
    std::vector<DefinitionData*> referenced; // other definitions used directly

    Context* initialContext() const { return contexts.empty() ? nullptr : contexts.front().get(); }

    // Reads the body when needed and resolves every reference; true when the definition can highlight. Any thread
    // may call them: the work is serialised by the repository's loadMutex.
    bool ensureReady();
    bool ensureLoaded();

    Definition handle();
    static DefinitionData* get(const Definition& def) { return def.d.get(); }
    // The handle's own reference, for handles that keep the repository alive through it.
    static const std::shared_ptr<DefinitionData>& shared(const Definition& def) { return def.d; }
};

class RepositoryData {
public:
    std::vector<std::unique_ptr<DefinitionData>> definitions; // every loaded header, sorted
    QHash<QString, DefinitionData*> byName;
    std::vector<std::shared_ptr<const class ThemeData>> themes;
    QHash<QString, quint16> regionIds;
    quint16 nextFormatId = 1;
    std::atomic<int> ruleCount = 0;
    // Held while any definition's body is read or its rules expanded: that may happen on a worker thread while
    // highlighters of the repository's own thread run. Recursive: a definition readies those it includes.
    std::recursive_mutex loadMutex;
    int flattenDepth = 0;                      // contexts being expanded, across definitions; only under loadMutex
    std::vector<WordDelimiters> delimiterSets; // the distinct sets of the rules read; only under loadMutex
    // The same sets as tables, in the same order; a deque, as rules keep pointers into it.
    std::deque<DelimiterTable> delimiterTables;
    std::weak_ptr<RepositoryData> self;

    DefinitionData* find(const QString& name) const;
    quint16 regionId(const QString& definitionName, const QString& region);
    // The id of these delimiters, from 1 (the position among the distinct sets).
    quint32 delimitersId(const WordDelimiters& delimiters);
    // The words of these keyword rules' lists together (folded when they ignore case), made once for every context
    // that holds the same rules in a row.
    const WordSet* keywordRunWords(const std::vector<const Rule*>& run);

private:
    std::mutex m_runWordsMutex; // contexts may build their tables on several threads
    std::map<std::vector<const Rule*>, std::unique_ptr<WordSet>> m_runWords;
};

} // namespace glim_syntax
