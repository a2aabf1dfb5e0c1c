// What the engine's rules look up besides the text: the compiled patterns of dynamic rules, and the words that
// keyword rules look up in their lists.
#include "syntax/abstracthighlighter_p.h"
#include "syntax/ruletext_p.h"

namespace glim_syntax {

namespace {

// What compiling a dynamic rule's pattern costs besides its length.
constexpr qint64 kCompileUnits = 256;
// Compiled patterns of dynamic rules kept, by number and by their characters in all.
constexpr int kMaxDynamicRegexes = 256;
constexpr qint64 kMaxDynamicChars = qint64(1) << 20;

} // namespace

const Regex& AbstractHighlighterPrivate::dynamicRegex(const Rule& rule, const QStringList& captures)
{
    const Regex::Options& o = rule.regexOptions;
    const DynamicRegexKey key{
        substituteCaptures(rule.str, captures, true),
        quint8((o.caseInsensitive ? 1 : 0) | (o.minimal ? 2 : 0) | (o.unicodeProperties ? 4 : 0))};
    const QString& pattern = key.pattern;
    // Building and looking up the pattern passes over it; a capture may be most of a long line.
    spent += pattern.size() / kScanCharsPerUnit;
    auto it = dynamicRegexes.find(key);
    if (it == dynamicRegexes.end()) {
        if (dynamicRegexes.size() >= kMaxDynamicRegexes || dynamicChars + pattern.size() > kMaxDynamicChars) {
            dynamicRegexes.clear();
            dynamicChars = 0;
        }
        spent += kCompileUnits + pattern.size() / kScanCharsPerUnit;
        dynamicChars += pattern.size();
        it = dynamicRegexes.insert(key, Regex(pattern, rule.regexOptions));
    }
    return *it;
}

WordProbe& AbstractHighlighterPrivate::scanWord(const Rule& rule, QStringView text, int offset)
{
    lastWord = 1 - lastWord;
    WordProbe& word = words[std::size_t(lastWord)];
    const int size = int(text.size());
    const char16_t* const chars = text.utf16();
    quint32 h = WordSet::kHashSeed;
    int end = offset;
    if (const DelimiterTable* table = rule.delimiterTable) {
        while (end < size && !table->contains(chars[end])) {
            h = WordSet::hashStep(h, chars[end]);
            ++end;
        }
    } else {
        while (end < size && !rule.delimiters.contains(QChar(chars[end]))) {
            h = WordSet::hashStep(h, chars[end]);
            ++end;
        }
    }
    word.line = line;
    word.offset = offset;
    word.delimiters = rule.delimitersId;
    word.word = std::u16string_view(chars + offset, std::size_t(end - offset));
    word.hash = WordSet::hashEnd(h);
    word.table = rule.delimiterTable;
    word.folded = false;
    return word;
}

} // namespace glim_syntax
