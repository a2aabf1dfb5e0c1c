#pragma once
// The engine's regular expressions: PCRE2 (16-bit) patterns, matched anchored at one offset with a bound on the work
// PCRE2 does. The work is counted, never timed: a try that backtracks without end or scans a whole line is stopped
// by PCRE2's match limit and by the length of text it is given, and its cost is reported in the engine's work units,
// so a busy machine colours a line exactly as an idle one.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;
struct pcre2_real_match_context_16;
struct pcre2_real_jit_stack_16;

namespace glim_syntax {

class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool minimal = false; // quantifiers lazy by default
        bool unicodeProperties = false;
    };

    Regex() = default;
    Regex(const QString& pattern, Options options);

    bool isValid() const { return bool(m_code); }
    QString errorString() const { return m_error; }
    // Characters of the pattern, for charging its compilation.
    qsizetype patternLength() const { return m_patternLength; }

    // The text as a pattern that matches it literally.
    static QString escape(QStringView text);

private:
    friend class RegexMatcher;
    struct Compiled;
    // Shared by the copies, and by the highlighters of every thread that use the definition.
    std::shared_ptr<Compiled> m_code;
    QString m_error;
    qsizetype m_patternLength = 0;
    int m_captureCount = 0;
};

// Runs tries for one highlighter; holds the match data and limits, so it is never shared between threads.
class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    enum class Outcome { NoMatch, Match, OverBudget };
    struct Result {
        Outcome outcome = Outcome::NoMatch;
        int end = 0;     // with Match: the offset after the match
        qint64 cost = 0; // work units used, at least 1
    };

    // One try of `re` anchored at `offset` of `text`, which must be valid UTF-16 (see validUtf16). The cost never
    // goes past `budget`: a try that would need more ends as OverBudget. With Match and `captures` set, the
    // captured texts (the whole match first) are stored there.
    Result matchAt(const Regex& re, QStringView text, int offset, qint64 budget, QStringList* captures);

    // The text, or a copy with each lone surrogate replaced by U+FFFD when it has one; offsets stay the same.
    static QStringView validUtf16(QStringView text, QString& storage);

private:
    bool ensurePairs(int pairs);

    pcre2_real_match_data_16* m_data = nullptr;
    pcre2_real_match_context_16* m_context = nullptr;
    pcre2_real_jit_stack_16* m_stack = nullptr;
    int m_pairs = 0;
    quint32 m_steps = 0; // the match and depth limits set in m_context
};

} // namespace glim_syntax
