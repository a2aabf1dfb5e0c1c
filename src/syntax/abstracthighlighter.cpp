#include "syntax/abstracthighlighter.h"
#include "syntax/definition_p.h"
#include "syntax/state_p.h"
#include "syntax/syntaxlog.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>

namespace glim_syntax {

class AbstractHighlighterPrivate {
public:
    Definition definition;
    Theme theme;
    std::vector<StackFrame> work; // reused between lines

    // Per line, per rule: the first offset at which the rule can match again (regular expressions and keywords).
    std::vector<int> skipOffset;
    std::vector<quint32> skipLine;
    quint32 line = 0;
    QHash<QString, QRegularExpression> dynamicRegexes;

    // Work done so far (rule tries and switches that consume nothing) and characters seen, for the bounds below.
    qint64 spent = 0;
    qint64 characters = 0;
    bool gaveUp = false;
    qint64 timeBudgetNs = 0;
    qint64 lineTimeBudgetNs = 0;
    qint64 timeSpentNs = 0;
    QElapsedTimer clock;

    bool timed() const { return timeBudgetNs > 0 || lineTimeBudgetNs > 0; }
    bool outOfTime(qint64 lineStartNs) const
    {
        const qint64 line = clock.nsecsElapsed() - lineStartNs;
        return (timeBudgetNs > 0 && timeSpentNs + line > timeBudgetNs) ||
               (lineTimeBudgetNs > 0 && line > lineTimeBudgetNs);
    }

    int matchRule(const Rule& rule, QStringView text, int offset, const QStringList& captures,
                  QStringList* newCaptures);
    const QRegularExpression& dynamicRegex(const Rule& rule, const QStringList& captures);
    bool switchContext(const ContextSwitch& sw, QStringList&& captures);
};

namespace {

constexpr std::size_t kMaxStackDepth = 4096;

// Bounds of the work one highlighter does, counted in rule tries and in switches that consume nothing. A line may cost
// a fixed amount plus a generous share per character; over everything it highlights, the average per character
// stays far below that (ordinary definitions take a few tries per character). A definition that goes past either
// leaves the rest of the line and every later line plain, so hostile rules can't hold the view for minutes.
constexpr qint64 kLineWorkBase = 4096;
constexpr qint64 kLineWorkPerChar = 64;
constexpr qint64 kTotalWorkBase = qint64(1) << 20;
constexpr qint64 kTotalWorkPerChar = 16;

inline bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

inline bool isOctal(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '7';
}

inline bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// A C escape sequence at offset ("\n", "\x1f", "\017" ...); returns the offset after it, or offset.
int matchEscapedChar(QStringView text, int offset)
{
    if (text[offset] != u'\\' || text.size() < offset + 2)
        return offset;
    const char16_t c = text[offset + 1].unicode();
    switch (c) {
    case 'a':
    case 'b':
    case 'e':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
    case '"':
    case '\'':
    case '?':
    case '\\':
        return offset + 2;
    case 'x':
        if (offset + 2 < text.size() && isHex(text[offset + 2])) {
            if (offset + 3 < text.size() && isHex(text[offset + 3]))
                return offset + 4;
            return offset + 3;
        }
        return offset;
    default:
        if (c >= '0' && c <= '7') {
            if (offset + 2 < text.size() && isOctal(text[offset + 2])) {
                if (offset + 3 < text.size() && isOctal(text[offset + 3]))
                    return offset + 4;
                return offset + 3;
            }
            return offset + 2;
        }
        return offset;
    }
}

QString substituteCaptures(const QString& pattern, const QStringList& captures, bool escape)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            const int n = pattern[i + 1].digitValue();
            const QString cap = n < captures.size() ? captures[n] : QString();
            out += escape ? QRegularExpression::escape(cap) : cap;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

const QRegularExpression& AbstractHighlighterPrivate::dynamicRegex(const Rule& rule, const QStringList& captures)
{
    const QString pattern = substituteCaptures(rule.str, captures, true);
    auto it = dynamicRegexes.find(pattern);
    if (it == dynamicRegexes.end()) {
        if (dynamicRegexes.size() > 256)
            dynamicRegexes.clear();
        QRegularExpression::PatternOptions options;
        if (rule.insensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        if (rule.minimal)
            options |= QRegularExpression::InvertedGreedinessOption;
        options |= QRegularExpression::UseUnicodePropertiesOption;
        it = dynamicRegexes.insert(pattern, QRegularExpression(pattern, options));
    }
    return *it;
}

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
        if (rule.dynamic) {
            const QString s = substituteCaptures(rule.str, captures, false);
            if (s.isEmpty() || size - offset < s.size())
                return offset;
            const auto cs = rule.insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            return text.mid(offset, s.size()).compare(s, cs) == 0 ? offset + int(s.size()) : offset;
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
        const QRegularExpression& re = rule.dynamic ? dynamicRegex(rule, captures) : rule.regex;
        if (rule.dynamic && !re.isValid())
            return offset;
        // A search from offset tells where the next match can start, which is kept for the rest of the line. The
        // patterns of dynamic rules change with the captures: those are only tried at offset, so a long line
        // costs no search per character.
        const QRegularExpression::MatchOptions options =
            rule.dynamic
                ? QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption
                : QRegularExpression::DontCheckSubjectStringMatchOption;
        const auto m = re.match(text, offset, QRegularExpression::NormalMatch, options);
        if (!m.hasMatch()) {
            if (!rule.dynamic) {
                skipOffset[rule.index] = size;
                skipLine[rule.index] = line;
            }
            return offset;
        }
        const int start = int(m.capturedStart());
        if (start != offset) {
            // Nothing can match before start on this line: remember it.
            if (!rule.dynamic && start > offset) {
                skipOffset[rule.index] = start;
                skipLine[rule.index] = line;
            }
            return offset;
        }
        if (rule.needCaptures && newCaptures)
            *newCaptures = m.capturedTexts();
        return int(m.capturedEnd());
    }
    case RuleType::Keyword: {
        int end = offset;
        while (end < size && !rule.delimiters.contains(text[end]))
            ++end;
        if (end == offset || !rule.keywords)
            return offset;
        if (rule.keywords->contains(text.mid(offset, end - offset), !rule.insensitive))
            return end;
        // No keyword can start inside this word.
        skipOffset[rule.index] = end;
        skipLine[rule.index] = line;
        return offset;
    }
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
            if (text[i] == rule.c2)
                return i + 1;
        }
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

// Pops, then pushes; false when a pop would have removed the first context (which always stays).
bool AbstractHighlighterPrivate::switchContext(const ContextSwitch& sw, QStringList&& captures)
{
    bool survived = true;
    if (sw.popCount > 0) {
        if (int(work.size()) > sw.popCount) {
            work.resize(work.size() - sw.popCount);
        } else {
            work.resize(1);
            survived = false;
        }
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
    d->dynamicRegexes.clear();
    resetWork();
}

void AbstractHighlighter::resetWork()
{
    d->spent = 0;
    d->characters = 0;
    d->gaveUp = false;
    d->timeSpentNs = 0;
}

void AbstractHighlighter::setTimeBudget(int ms)
{
    d->timeBudgetNs = qint64(std::max(ms, 0)) * 1000000;
    if (!d->clock.isValid())
        d->clock.start();
}

void AbstractHighlighter::setLineTimeBudget(int ms)
{
    d->lineTimeBudgetNs = qint64(std::max(ms, 0)) * 1000000;
    if (!d->clock.isValid())
        d->clock.start();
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

State AbstractHighlighter::highlightLine(QStringView text, const State& state)
{
    DefinitionData* def = DefinitionData::get(d->definition);
    if (def && !d->gaveUp && d->timeBudgetNs > 0 && d->timeSpentNs > d->timeBudgetNs) {
        qCWarning(lcSyntax) << "highlighting stopped: the definition" << d->definition.name()
                            << "took longer than its time allows ; the rest is shown plain";
        d->gaveUp = true;
    }
    if (!def || d->gaveUp || !def->ensureReady() || !def->initialContext()) {
        if (!text.isEmpty())
            applyFormat(0, int(text.size()), Format());
        return State();
    }

    const StateData* in = StateData::get(state);
    auto& work = d->work;
    if (in && in->definition == def && !in->stack.empty())
        work = in->stack;
    else
        work.assign(1, StackFrame{def->initialContext(), {}});

    const int size = int(text.size());
    bool lineContinuation = false;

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
        if (int(d->skipOffset.size()) < def->repo->ruleCount) {
            d->skipOffset.resize(def->repo->ruleCount + 64);
            d->skipLine.resize(def->repo->ruleCount + 64, 0);
        }
        if (++d->line == 0) { // wrapped: forget every cached offset
            std::fill(d->skipLine.begin(), d->skipLine.end(), 0);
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
        d->characters += size;
        const Format plain;
        const qint64 lineStartWork = d->spent;
        const qint64 lineBound = std::min(lineStartWork + kLineWorkBase + kLineWorkPerChar * size,
                                          kTotalWorkBase + kTotalWorkPerChar * d->characters);
        // Adjacent characters of one format become one run, reported when the format changes.
        auto addRun = [&](int start, const Format& format) {
            if (runFormat && *runFormat == format)
                return;
            if (runFormat && start > runStart)
                applyFormat(runStart, start - runStart, *runFormat);
            runStart = start;
            runFormat = &format;
        };

        const qint64 lineStartNs = d->timed() ? d->clock.nsecsElapsed() : 0;
        qint64 nextClockCheck = d->spent + 1024;
        do {
            bool late = false;
            if (d->spent >= nextClockCheck) {
                nextClockCheck = d->spent + 1024;
                late = d->outOfTime(lineStartNs);
            }
            if (d->spent > lineBound || late) {
                qCWarning(lcSyntax) << "highlighting stopped: the definition" << d->definition.name()
                                    << (d->spent > lineBound ? "took more work than its text allows"
                                                             : "took longer than its time allows")
                                    << "; the rest is shown plain";
                d->gaveUp = true;
                addRun(offset, plain);
                break;
            }
            const StackFrame& frame = work.back();
            const Context* ctx = frame.context;
            const Rule* matched = nullptr;
            int end = offset;
            QStringList captures;
            const char16_t ch = text[offset].unicode();
            const std::vector<const Rule*>& candidates = ch < 128 ? ctx->table().ascii[ch] : ctx->rules;
            for (const Rule* rule : candidates) {
                if (rule->firstNonSpace && offset > firstNonSpace)
                    continue;
                if (rule->column >= 0 && rule->column != offset)
                    continue;
                if (d->skipLine[rule->index] == line && d->skipOffset[rule->index] > offset)
                    continue;
                ++d->spent;
                end = d->matchRule(*rule, text, offset, frame.captures, &captures);
                if (end > offset) {
                    matched = rule;
                    break;
                }
            }

            if (matched) {
                const int length = matched->lookAhead ? 0 : end - offset;
                if (matched->endRegion.isValid())
                    applyFolding(offset, matched->beginRegion.isValid() ? 0 : length, matched->endRegion);
                if (matched->beginRegion.isValid())
                    applyFolding(offset, length, matched->beginRegion);
                if (matched->lookAhead) {
                    ++d->spent;
                    d->switchContext(matched->context, std::move(captures));
                    if (++idle < 1024)
                        continue;
                    // A definition that keeps switching without consuming: move on by one character.
                    end = offset + 1;
                    addRun(offset, work.back().context->attribute);
                    offset = end;
                    idle = 0;
                    continue;
                }
                d->switchContext(matched->context, std::move(captures));
                const Format& format =
                    matched->attribute.isValid() ? matched->attribute : work.back().context->attribute;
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

        if (runFormat)
            applyFormat(runStart, size - runStart, *runFormat);
        if (d->timed())
            d->timeSpentNs += d->clock.nsecsElapsed() - lineStartNs;

        if (!lineContinuation) {
            for (int guard = 0; guard < 1024; ++guard) {
                const Context* top = work.back().context;
                if (top->lineEndContext.isStay() || !d->switchContext(top->lineEndContext, {}))
                    break;
            }
        }
    }

    if (in && in->definition == def && in->stack == work)
        return state;
    auto out = std::make_shared<StateData>();
    const std::shared_ptr<DefinitionData>& handle = DefinitionData::shared(d->definition);
    out->store = handle ? std::shared_ptr<RepositoryData>(handle, def->repo) : nullptr;
    out->definition = def;
    out->stack = work;
    State result;
    StateData::set(result, std::move(out));
    return result;
}

} // namespace glim_syntax
