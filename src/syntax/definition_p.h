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
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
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
    bool contains(QChar c) const { return c.unicode() < 128 ? ascii.test(c.unicode()) : other.contains(c); }
    void add(const QString& chars);
    void remove(const QString& chars);
};

struct U16Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
};
struct U16Eq {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
};
using U16Set = std::unordered_set<std::u16string, U16Hash, U16Eq>;

// The string with every character case-folded, for comparisons that ignore case.
std::u16string foldCase(QStringView s);

struct KeywordList {
    QString name;
    QStringList items;    // own items, trimmed
    QStringList includes; // "list" or "list##Definition"
    bool resolved = false;
    bool resolving = false;
    QStringList all; // own items plus included ones
    U16Set caseSensitive;
    U16Set caseFolded;
    int minLength = 0;
    int maxLength = 0;

    std::bitset<128> firstChars; // ASCII first characters of the items, both cases
    bool nonAsciiFirstChar = false;

    bool contains(QStringView word, bool caseSensitiveMatch) const;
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
    RuleType type = RuleType::DetectChar;
    DefinitionData* def = nullptr;
    int index = 0; // unique within the repository, for the per-line match cache

    QString attributeName;
    Format attribute;
    ContextSwitch context;
    FoldingRegion beginRegion;
    FoldingRegion endRegion;
    int column = -1;
    bool lookAhead = false;
    bool firstNonSpace = false;
    bool dynamic = false;
    bool insensitive = false;
    bool hasInsensitive = false;
    bool minimal = false;
    bool needCaptures = false; // a regular expression that pushes a context
    QString additionalDelimiters;
    QString weakDelimiters;

    QChar c1;
    QChar c2;
    int captureIndex = -1; // dynamic DetectChar
    QString str;           // String, AnyChar set, list name, include target
    QString strFolded;     // case-folded String for insensitive StringDetect/WordDetect
    bool includeAttrib = false;
    KeywordList* keywords = nullptr;
    WordDelimiters delimiters;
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

    // The rules that can match at an ASCII character, and at any other one, in rule order; built on first use.
    struct CharTable {
        std::array<std::vector<const Rule*>, 128> ascii;
        std::vector<const Rule*> other;
    };
    mutable std::unique_ptr<CharTable> charTable;
    mutable std::once_flag charTableOnce; // highlighters of several threads may share the context
    const CharTable& table() const;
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
    int flattenDepth = 0; // contexts being expanded, across definitions; only under loadMutex
    std::weak_ptr<RepositoryData> self;

    DefinitionData* find(const QString& name) const;
    quint16 regionId(const QString& definitionName, const QString& region);
};

} // namespace glim_syntax
