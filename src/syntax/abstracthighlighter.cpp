#include "syntax/abstracthighlighter_p.h"
#include "syntax/ruletext_p.h"
#include "syntax/syntaxlog.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <array>

namespace glim_syntax {

namespace {

constexpr std::size_t kMaxStackDepth = 4096;

// Whether the text from `at` (`left` units of it) starts with the rule's string, which is not empty.
[[gnu::always_inline]] inline bool sameUnits(const QString& str, const char16_t* at, qsizetype left)
{
    const qsizetype n = str.size();
    if (n == 0 || n > left)
        return false;
    const auto* const want = reinterpret_cast<const char16_t*>(str.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        if (at[i] != want[i])
            return false;
    }
    return true;
}

// Bounds of the work one highlighter does, counted in units: a rule try, a switch that consumes nothing, or what a
// regular expression (see regex.cpp) or a long scan costs beyond that. A unit takes 40 to 140 ns on the machines
// we build on, 100 ns on average over ordinary text. Ordinary text takes up to 4 units a character over a whole
// file (minified JavaScript; most others one or two) and up to 12 on a single long line (a bundle's object literal),
// but a short line may need thousands whatever its length: Kconfig tries some eighty look-ahead rules at the start
// of every help line, 5,406 units on one of 16 characters, the most of any line of the syntax project's test inputs.
// The bounds must never change the colours of real text, so they stand well above that: a line may take 64 K units
// plus 48 a character, everything highlighted since the definition was set 256 K plus 8 a character. A hostile
// definition is held by the per-match limit and by the second bound: a first line of 256 K characters stops after
// at most 2.4 M units, 0.1 to 0.3 s, about what ordinary text of that length takes, and later lines are plain.
// Being counts, the bounds colour the same text the same way however busy the machine is.
constexpr qint64 kLineWorkBase = qint64(1) << 16;
constexpr qint64 kLineWorkPerChar = 48;
constexpr qint64 kTotalWorkBase = qint64(1) << 18;
constexpr qint64 kTotalWorkPerChar = 8;

} // namespace

// Beside its one caller, the line loop, so that the compiler can fit the rule match to that call (apart, the
// engine ran 3-5 % slower).
int AbstractHighlighterPrivate::matchRule(const Rule& rule, QStringView text, int offset, const QStringList& captures,
                                          QStringList* newCaptures)
{
    const int size = int(text.size());
    const QChar c = text[offset];
    switch (rule.type) {
    case RuleType::DetectChar: {
        QChar want = rule.c1;
        if (rule.dynamic) {
            if (rule.captureIndex >= captures.size() || captures[rule.captureIndex].isEmpty())
                return offset;
            want = captures[rule.captureIndex].front();
        }
        return c == want ? offset + 1 : offset;
    }
    case RuleType::Detect2Chars:
        return (c == rule.c1 && offset + 1 < size && text[offset + 1] == rule.c2) ? offset + 2 : offset;
    case RuleType::AnyChar:
        return rule.str.contains(c) ? offset + 1 : offset;
    case RuleType::StringDetect: {
        if (rule.dynamic && !rule.insensitive) {
            qsizetype length = 0;
            const int end = matchSubstituted(rule.str, captures, text, offset, length);
            spent += length / kScanCharsPerUnit;
            return end < 0 ? offset : end;
        }
        if (rule.dynamic) {
            // Folding case compares whole characters, which may span a capture's edge.
            const QString s = substituteCaptures(rule.str, captures, false);
            spent += s.size() / kScanCharsPerUnit;
            if (s.isEmpty() || size - offset < s.size())
                return offset;
            return text.mid(offset, s.size()).compare(s, Qt::CaseInsensitive) == 0 ? offset + int(s.size()) : offset;
        }
        const int len = int(rule.str.size());
        if (len == 0 || size - offset < len)
            return offset;
        if (rule.insensitive)
            return text.mid(offset, len).compare(rule.str, Qt::CaseInsensitive) == 0 ? offset + len : offset;
        if (c != rule.str.front())
            return offset;
        return text.mid(offset, len) == QStringView(rule.str) ? offset + len : offset;
    }
    case RuleType::WordDetect: {
        const int len = int(rule.str.size());
        if (len == 0 || size - offset < len)
            return offset;
        // The word must start at a boundary: after a delimiter, or itself beginning with one.
        if (offset > 0 && !rule.delimiters.contains(text[offset - 1]) && !rule.delimiters.contains(c))
            return offset;
        const auto cs = rule.insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (text.mid(offset, len).compare(rule.str, cs) != 0)
            return offset;
        const int end = offset + len;
        if (end == size || rule.delimiters.contains(text[end]) || rule.delimiters.contains(text[end - 1]))
            return end;
        return offset;
    }
    case RuleType::RegExpr: {
        if (!rule.dynamic && !rule.regexUsable)
            return offset;
        const Regex& re = rule.dynamic ? dynamicRegex(rule, captures) : rule.regex;
        if (!re.isValid())
            return offset;
        // Tried at offset only: PCRE2 counts its work per start position, so a search along the line would be
        // bounded by nothing. The try was charged one unit already.
        const auto m = matcher.matchAt(re, text, offset, std::max<qint64>(1, lineBound - spent + 1),
                                       rule.needCaptures ? newCaptures : nullptr);
        if (rule.needCaptures && m.outcome == RegexMatcher::Outcome::Match)
            capturesFresh = true;
        spent += m.cost - 1;
        if (m.outcome == RegexMatcher::Outcome::OverBudget) {
            spent = std::max(spent, lineBound + 1);
            return offset;
        }
        return m.outcome == RegexMatcher::Outcome::Match ? m.end : offset;
    }
    case RuleType::Keyword:
        return matchKeyword(rule, text, offset);
    case RuleType::Int: {
        if (offset > 0 && !rule.delimiters.contains(text[offset - 1]))
            return offset;
        int end = offset;
        while (end < size && isDigit(text[end]))
            ++end;
        return end;
    }
    case RuleType::Float: {
        if (offset > 0 && !rule.delimiters.contains(text[offset - 1]))
            return offset;
        int end = offset;
        while (end < size && isDigit(text[end]))
            ++end;
        if (end >= size || text[end] != u'.')
            return offset;
        ++end;
        while (end < size && isDigit(text[end]))
            ++end;
        if (end == offset + 1) // a lone decimal point
            return offset;
        int exp = end;
        if (exp >= size || (text[exp] != u'e' && text[exp] != u'E'))
            return end;
        ++exp;
        if (exp < size && (text[exp] == u'+' || text[exp] == u'-'))
            ++exp;
        bool digits = false;
        while (exp < size && isDigit(text[exp])) {
            ++exp;
            digits = true;
        }
        return digits ? exp : end;
    }
    case RuleType::HlCOct: {
        if (offset > 0 && !rule.delimiters.contains(text[offset - 1]))
            return offset;
        if (c != u'0')
            return offset;
        int end = offset + 1;
        while (end < size && isOctal(text[end]))
            ++end;
        // Suffixes (u, l) are left to other rules.
        return end == offset + 1 ? offset : end;
    }
    case RuleType::HlCHex: {
        if (offset > 0 && !rule.delimiters.contains(text[offset - 1]))
            return offset;
        if (size < offset + 3 || c != u'0' || (text[offset + 1] != u'x' && text[offset + 1] != u'X') ||
            !isHex(text[offset + 2]))
            return offset;
        int end = offset + 3;
        while (end < size && isHex(text[end]))
            ++end;
        return end;
    }
    case RuleType::HlCStringChar:
        return matchEscapedChar(text, offset);
    case RuleType::HlCChar: {
        if (size < offset + 3 || c != u'\'' || text[offset + 1] == u'\'')
            return offset;
        int end = matchEscapedChar(text, offset + 1);
        if (end == offset + 1) {
            if (text[end] == u'\\')
                return offset;
            ++end;
        }
        if (end >= size)
            return offset;
        return text[end] == u'\'' ? end + 1 : offset;
    }
    case RuleType::RangeDetect: {
        if (size - offset < 2 || c != rule.c1)
            return offset;
        for (int i = offset + 1; i < size; ++i) {
            if (text[i] == rule.c2) {
                spent += (i - offset) / kScanCharsPerUnit;
                return i + 1;
            }
        }
        // No end character in the rest of the line: the rule can't match again on it.
        spent += (size - offset) / kScanCharsPerUnit;
        skip[rule.index] = {line, size};
        return offset;
    }
    case RuleType::LineContinue:
        return (offset == size - 1 && c == rule.c1) ? offset + 1 : offset;
    case RuleType::DetectSpaces: {
        int end = offset;
        while (end < size && text[end].isSpace())
            ++end;
        return end;
    }
    case RuleType::DetectIdentifier: {
        if (!c.isLetter() && c != u'_')
            return offset;
        int end = offset + 1;
        while (end < size && (text[end].isLetterOrNumber() || text[end] == u'_'))
            ++end;
        return end;
    }
    case RuleType::IncludeRules:
        return offset;
    }
    return offset;
}

void AbstractHighlighterPrivate::popFrame()
{
    QStringList& list = work.back().captures;
    if (list.capacity() > 0 && list.isDetached() && spareCaptures.size() < 16)
        spareCaptures.push_back(std::move(list));
    work.pop_back();
}

void AbstractHighlighterPrivate::switchWithCaptures(const ContextSwitch& sw)
{
    if (!capturesFresh) {
        switchContext(sw, {});
        return;
    }
    switchContext(sw, std::move(captures));
    capturesFresh = false;
    if (captures.capacity() == 0 && !spareCaptures.empty()) { // taken by the new frame
        captures = std::move(spareCaptures.back());
        spareCaptures.pop_back();
    }
}

// Pops, then pushes; false when a pop would have removed the first context (which always stays).
bool AbstractHighlighterPrivate::switchContext(const ContextSwitch& sw, QStringList&& captures)
{
    bool survived = true;
    if (sw.popCount > 0) {
        const std::size_t keep = int(work.size()) > sw.popCount ? work.size() - std::size_t(sw.popCount) : 1;
        survived = int(work.size()) > sw.popCount;
        while (work.size() > keep)
            popFrame();
    }
    if (sw.context) {
        // A pathological input (thousands of unclosed brackets) must not make every later line copy a huge stack.
        // At the bound the oldest frames above the root go, never the new push: documents whose definition only
        // pushes keep their colours, and dropping half at once keeps the cost per push constant.
        if (work.size() >= kMaxStackDepth)
            work.erase(work.begin() + 1, work.begin() + 1 + std::ptrdiff_t(kMaxStackDepth / 2));
        work.push_back(StackFrame{sw.context, std::move(captures)});
        return true;
    }
    return survived;
}

AbstractHighlighter::AbstractHighlighter() : d(std::make_unique<AbstractHighlighterPrivate>()) {}

AbstractHighlighter::~AbstractHighlighter() = default;

Definition AbstractHighlighter::definition() const
{
    return d->definition;
}

void AbstractHighlighter::setDefinition(const Definition& def)
{
    d->definition = def;
    d->workOf.reset();
    d->dynamicRegexes.clear();
    resetWork();
}

void AbstractHighlighter::resetWork()
{
    d->spent = 0;
    d->characters = 0;
    d->gaveUp = false;
}

bool AbstractHighlighter::gaveUp() const
{
    return d->gaveUp;
}

qint64 AbstractHighlighter::workDone() const
{
    return d->spent;
}

Theme AbstractHighlighter::theme() const
{
    return d->theme;
}

void AbstractHighlighter::setTheme(const Theme& theme)
{
    d->theme = theme;
}

void AbstractHighlighter::applyFolding(int, int, FoldingRegion) {}

void AbstractHighlighter::stopLine()
{
    d->lineStopped = true;
}

State AbstractHighlighter::highlightLine(QStringView line, const State& state)
{
    DefinitionData* def = DefinitionData::get(d->definition);
    if (!def || d->gaveUp || !def->ensureReady() || !def->initialContext()) {
        if (!line.isEmpty())
            applyFormat(0, int(line.size()), Format());
        return State();
    }

    // PCRE2 reads the text as UTF-16 without checking it again on every try.
    QString validated;
    const QStringView text = RegexMatcher::validUtf16(line, validated);
    const StateData* in = StateData::get(state);
    auto& work = d->work;
    if (in && in->definition == def && !in->stack.empty()) {
        if (d->workOf.get() != in)
            work = in->stack;
    } else
        work.assign(1, StackFrame{def->initialContext(), {}});

    const int size = int(text.size());
    bool lineContinuation = false;
    d->lineStopped = false;

    if (size == 0) {
        // An empty line takes the empty-line switches, and the line-end switches of contexts without one.
        for (int guard = 0; guard < 1024; ++guard) {
            const Context* top = work.back().context;
            if (!top->lineEmptyContext.isStay()) {
                if (!d->switchContext(top->lineEmptyContext, {}))
                    break;
            } else if (!top->lineEndContext.isStay()) {
                if (!d->switchContext(top->lineEndContext, {}))
                    break;
            } else {
                break;
            }
        }
    } else {
        if (int(d->skip.size()) < def->repo->ruleCount)
            d->skip.resize(def->repo->ruleCount + 64);
        if (++d->line == 0) { // wrapped: forget every cached offset
            std::fill(d->skip.begin(), d->skip.end(), AbstractHighlighterPrivate::SkipMark());
            for (WordProbe& word : d->words)
                word.line = 0;
            d->line = 1;
        }
        const quint32 line = d->line;

        int firstNonSpace = 0;
        while (firstNonSpace < size && text[firstNonSpace].isSpace())
            ++firstNonSpace;

        int offset = 0;
        int runStart = 0;
        const Format* runFormat = nullptr;
        int idle = 0; // context switches in a row that consumed nothing
        const Context* tableOwner = nullptr;
        const Context::CharTable* tableOfOwner = nullptr;
        d->characters += size;
        const Format plain;
        const qint64 lineBound = std::min(d->spent + kLineWorkBase + kLineWorkPerChar * size,
                                          kTotalWorkBase + kTotalWorkPerChar * d->characters);
        d->lineBound = lineBound;
        // Adjacent characters of one format become one run, reported when the format changes.
        auto addRun = [&](int start, const Format& format) {
            if (runFormat && *runFormat == format)
                return;
            if (runFormat && start > runStart)
                applyFormat(runStart, start - runStart, *runFormat);
            runStart = start;
            runFormat = &format;
        };

        do {
            if (d->lineStopped)
                break;
            if (d->spent > lineBound) {
                qCWarning(lcSyntax) << "highlighting stopped: the definition" << d->definition.name()
                                    << "took more work than its text allows"
                                    << "; the rest is shown plain";
                d->gaveUp = true;
                addRun(offset, plain);
                break;
            }
            const StackFrame& frame = work.back();
            const Context* ctx = frame.context;
            const Rule* matched = nullptr;
            int end = offset;
            d->capturesFresh = false;
            const char16_t ch = text[offset].unicode();
            // The table is looked up again only when the context changed: its once-only guard costs on every call.
            if (ctx != tableOwner) {
                tableOwner = ctx;
                tableOfOwner = &ctx->table();
            }
            const Context::CharTable& table = *tableOfOwner;
            const std::size_t charClass = ch < 128 ? ch : 128;
            const quint16* position = table.positions.data() + table.begin[charClass];
            const quint16* const positionsEnd = table.positions.data() + table.begin[charClass + 1];
            for (; position != positionsEnd; ++position) {
                // Keyword rules in a row: a group whose lists hold none of the word here fails as its rules would
                // one by one, each not passed over by its mark charged its try and marked to the word's end; only
                // the rules of a group that holds the word are tried.
                if (*position >= Context::CharTable::kFirstRun) {
                    const Context::KeywordRun& run = table.runs[*position - Context::CharTable::kFirstRun];
                    const quint16* const runBegin = position + 1;
                    const quint16* const runEnd = runBegin + run.length;
                    const auto passedOver = [&](const Context::Candidate& member) {
                        const AbstractHighlighterPrivate::SkipMark& mark = d->skip[member.index];
                        return mark.line == line && mark.offset > offset;
                    };
                    // Inside a word they all failed at, none is tried.
                    if (std::all_of(runBegin, runEnd, [&](quint16 at) { return passedOver(table.candidates[at]); })) {
                        position = runEnd - 1;
                        continue;
                    }
                    // Per group: the end of its word when its lists lack it, -1 when they may hold it (its rules
                    // are tried), 0 when there is no word (its rules fail without a mark, as a try does).
                    std::array<int, Context::KeywordRun::kMaxGroups> groupEnd{};
                    for (int g = 0; g < run.groups; ++g) {
                        const Rule& probe = *run.probe[std::size_t(g)];
                        WordProbe& word = d->probeWord(probe, text, offset);
                        if (word.word.empty())
                            continue;
                        if (probe.insensitive && !word.folded)
                            word.fold();
                        const WordSet& words = *run.words[std::size_t(g)];
                        const bool held = probe.insensitive ? words.contains(word.foldedWord, word.foldedHash)
                                                            : words.contains(word.word, word.hash);
                        groupEnd[std::size_t(g)] = held ? -1 : offset + int(word.word.size());
                    }
                    // The common case, a word none of the lists holds, ended at the same place for every group: each
                    // rule not passed over is charged and marked alike, and the bound can't be passed on the way.
                    if (groupEnd[0] > 0 && (run.groups < 2 || groupEnd[1] == groupEnd[0]) &&
                        d->spent + run.length <= lineBound) {
                        const AbstractHighlighterPrivate::SkipMark failed{line, groupEnd[0]};
                        for (position = runBegin; position != runEnd; ++position) {
                            AbstractHighlighterPrivate::SkipMark& mark = d->skip[table.candidates[*position].index];
                            if (mark.line == line && mark.offset > offset)
                                continue;
                            ++d->spent;
                            mark = failed;
                        }
                        --position;
                        continue;
                    }
                    bool stop = false;
                    for (position = runBegin; position != runEnd; ++position) {
                        const Context::Candidate& member = table.candidates[*position];
                        if (passedOver(member))
                            continue;
                        ++d->spent;
                        const std::ptrdiff_t k = position - runBegin;
                        const int g = run.groups > 1 &&
                                      (k < 64 ? (run.secondGroup >> k & 1) != 0
                                              : run.probe[1]->delimitersId == member.rule->delimitersId);
                        if (groupEnd[std::size_t(g)] > 0) {
                            d->skip[member.index] = {line, groupEnd[std::size_t(g)]};
                        } else if (groupEnd[std::size_t(g)] < 0) {
                            end = d->matchKeyword(*member.rule, text, offset);
                            if (end > offset) {
                                matched = member.rule;
                                stop = true;
                                break;
                            }
                        }
                        if (d->spent > lineBound) {
                            stop = true;
                            break;
                        }
                    }
                    if (stop)
                        break;
                    --position; // the loop steps to the run's end
                    continue;
                }
                const Context::Candidate& candidate = table.candidates[*position];
                if (candidate.gated) {
                    if (candidate.firstNonSpace && offset > firstNonSpace)
                        continue;
                    if (candidate.column >= 0 && candidate.column != offset)
                        continue;
                    if (candidate.marksSkip) {
                        const AbstractHighlighterPrivate::SkipMark& mark = d->skip[candidate.index];
                        if (mark.line == line && mark.offset > offset)
                            continue;
                    }
                }
                ++d->spent;
                const Rule* rule = candidate.rule;
                // The rules tried at most offsets are matched here, without a call: spaces, and strings compared
                // as they are (a string that differs fails whatever the rest of its rule asks).
                if (candidate.oneAtAscii && charClass < 128) {
                    end = offset + 1;
                } else if (candidate.type == RuleType::Keyword) {
                    end = d->matchKeyword(*rule, text, offset);
                } else if (candidate.type == RuleType::DetectSpaces) {
                    end = offset;
                    while (end < size && text[end].isSpace())
                        ++end;
                } else if ((candidate.type == RuleType::StringDetect || candidate.type == RuleType::WordDetect) &&
                           !rule->dynamic && !rule->insensitive &&
                           !sameUnits(rule->str, text.utf16() + offset, size - offset)) {
                    end = offset;
                } else if (candidate.type == RuleType::StringDetect && !rule->dynamic && !rule->insensitive) {
                    end = offset + int(rule->str.size()); // the same string, and no more is asked
                } else if (candidate.type == RuleType::StringDetect && !rule->insensitive) {
                    qsizetype length = 0;
                    const int substituted = matchSubstituted(rule->str, frame.captures, text, offset, length);
                    d->spent += length / kScanCharsPerUnit;
                    end = substituted < 0 ? offset : substituted;
                } else if (candidate.type == RuleType::DetectIdentifier) {
                    end = offset;
                    if (text[offset].isLetter() || text[offset] == u'_') {
                        ++end;
                        while (end < size && (text[end].isLetterOrNumber() || text[end] == u'_'))
                            ++end;
                    }
                } else {
                    end = d->matchRule(*rule, text, offset, frame.captures, &d->captures);
                }
                if (end > offset) {
                    matched = rule;
                    break;
                }
                if (d->spent > lineBound)
                    break;
            }
            if (!matched && d->spent > lineBound)
                continue; // gives up at this offset

            if (matched) {
                const int length = matched->lookAhead ? 0 : end - offset;
                if (matched->endRegion.isValid())
                    applyFolding(offset, matched->beginRegion.isValid() ? 0 : length, matched->endRegion);
                if (matched->beginRegion.isValid())
                    applyFolding(offset, length, matched->beginRegion);
                if (matched->lookAhead) {
                    ++d->spent;
                    if (!matched->context.isStay())
                        d->switchWithCaptures(matched->context);
                    if (++idle < 1024)
                        continue;
                    // A definition that keeps switching without consuming: move on by one character.
                    end = offset + 1;
                    addRun(offset, work.back().context->attribute);
                    offset = end;
                    idle = 0;
                    continue;
                }
                if (!matched->context.isStay())
                    d->switchWithCaptures(matched->context);
                const Format& format = matched->hasAttribute ? matched->attribute : work.back().context->attribute;
                if (matched->type == RuleType::LineContinue && end == size)
                    lineContinuation = true;
                addRun(offset, format);
                offset = end;
                idle = 0;
                continue;
            }

            if (ctx->fallthrough && idle < 1024) {
                ++d->spent;
                d->switchContext(ctx->fallthroughContext, {});
                ++idle;
                continue;
            }
            addRun(offset, ctx->attribute);
            ++offset;
            idle = 0;
        } while (offset < size);

        if (runFormat && !d->lineStopped)
            applyFormat(runStart, size - runStart, *runFormat);

        if (!lineContinuation && !d->lineStopped) {
            for (int guard = 0; guard < 1024; ++guard) {
                const Context* top = work.back().context;
                if (top->lineEndContext.isStay() || !d->switchContext(top->lineEndContext, {}))
                    break;
            }
        }
    }

    if (in && in->definition == def && in->stack == work) {
        d->workOf = state.d;
        return state;
    }
    auto out = std::make_shared<StateData>();
    const std::shared_ptr<DefinitionData>& handle = DefinitionData::shared(d->definition);
    out->store = handle ? std::shared_ptr<RepositoryData>(handle, def->repo) : nullptr;
    out->definition = def;
    out->stack = work;
    d->workOf = out;
    State result;
    StateData::set(result, std::move(out));
    return result;
}

} // namespace glim_syntax
