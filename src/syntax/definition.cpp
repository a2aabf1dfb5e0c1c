/*
 * Takes a syntax definition from its header to a state that can highlight, and answers the public
 * queries about it. ensureReady reads the body through ensureLoaded, lets the loader resolve
 * references, turns IncludeRules into flat rule lists with flatten, then readies the definitions
 * this one refers to. The state advances under the repository's recursive loadMutex, and a
 * definition that has failed stays failed. When a context is first used, buildTable sorts its
 * rules by the characters they can start at and joins neighbouring keyword rules into runs, whose
 * words the repository keeps. Raw pointers link these pieces, so a handle shares ownership of the
 * whole store.
 */
#include "syntax/definition.h"
#include "syntax/definition_p.h"
#include "syntax/definitionloader.h"
#include "syntax/syntaxlog.h"

#include <QDebug>

#include <algorithm>

namespace glim_syntax {

// ---------------------------------------------------------------------------------------------------------------
// Word delimiters and keyword lists

WordDelimiters::WordDelimiters()
{
    // The default set leaves out the underscore, quotes, '#', '$' and '@': foo-bar is two words,
    // foo_bar one.
    for (const char c : std::string_view("\t !%&()*+,-./:;<=>?[\\]^{|}~"))
        ascii.set(uchar(c));
}

void WordDelimiters::add(const QString& chars)
{
    // Characters beyond ASCII are kept once each, in the order they were added. operator==
    // compares that order too, so equal characters added in another order count as a different set
    // and get an id of their own.
    for (const QChar c : chars) {
        if (c.unicode() < 128)
            ascii.set(c.unicode());
        else if (!other.contains(c))
            other.append(c);
    }
}

void WordDelimiters::remove(const QString& chars)
{
    for (const QChar c : chars) {
        if (c.unicode() < 128)
            ascii.reset(c.unicode());
        else
            other.remove(c);
    }
}

// Folds one UTF-16 unit at a time, so the result is as long as the input. WordProbe::fold and
// KeywordList::contains fold the same way; the folded words stored and the words looked up must
// agree, or their hashes differ.
std::u16string foldCase(QStringView s)
{
    std::u16string out;
    out.reserve(s.size());
    for (const QChar c : s)
        out.push_back(c.toCaseFolded().unicode());
    return out;
}

// Files a word once; an empty word is dropped because length 0 marks a free slot. The word's
// characters are copied to the end of m_chars and the slot records offset, length and hash.
void WordSet::insert(std::u16string_view word)
{
    if (word.empty())
        return;
    const quint32 h = hash(word);
    if (contains(word, h))
        return;
    // Keeps the table at most half full, which leaves a free slot for every probe loop to stop at.
    // With 16 slots the eighth word still fits (8 * 2 = 16), the ninth doubles the table to 32.
    // This must come before the slot is chosen, as growing changes m_mask and moves the words.
    if ((m_count + 1) * 2 > m_slots.size())
        grow(m_slots.size() * 2);
    std::size_t i = h & m_mask;
    while (m_slots[i].length != 0)
        i = (i + 1) & m_mask;
    m_slots[i] = Slot{quint32(m_chars.size()), quint32(word.size()), h};
    setFilterBit(h);
    m_chars.insert(m_chars.end(), word.begin(), word.end());
    // The first word sets the minimum outright: m_minLength starts at 1, and taking the smaller
    // value would leave it there for a list of longer words.
    m_minLength = m_count == 0 ? word.size() : std::min(m_minLength, word.size());
    m_maxLength = std::max(m_maxLength, word.size());
    m_firstChars.set(std::min<char16_t>(word[0], 128));
    ++m_count;
}

void WordSet::reserve(std::size_t words)
{
    // Doubles from 16 until the words fill no more than half the slots: 100 words need 200, so the
    // size goes 16, 32, 64, 128, 256. A table that is already large enough is left alone; it never
    // shrinks here.
    std::size_t size = 16;
    while (size < words * 2)
        size *= 2;
    if (size > m_slots.size())
        grow(size);
}

// Refiles the words from their stored hashes, without reading their characters again. The size
// must be a power of two, since m_mask and m_filterMask are sizes less one. An empty set arrives
// here with size 0 and gets 16 slots.
void WordSet::grow(std::size_t size)
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<std::size_t>(size, 16), Slot());
    m_mask = m_slots.size() - 1;
    // Eight filter bits a slot, in 64-bit words: 16 slots give 128 bits, two words, and a mask of
    // 127. The filter starts from zero because a hash's bit depends on the mask, so the old bits
    // would stand for the wrong hashes.
    m_filter.assign(m_slots.size() * 8 / 64, 0);
    m_filterMask = m_slots.size() * 8 - 1;
    for (const Slot& slot : old) {
        if (slot.length == 0)
            continue;
        setFilterBit(slot.hash);
        std::size_t i = slot.hash & m_mask;
        while (m_slots[i].length != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = slot;
    }
}

bool KeywordList::contains(QStringView word, bool caseSensitiveMatch) const
{
    if (word.size() < minLength || word.size() > maxLength)
        return false;
    // firstChars holds both cases of the ASCII first letters, so this early answer serves exact
    // and case-ignoring look-ups alike.
    const char16_t first = word.front().unicode();
    if (first < 128 ? !firstChars[first] : !nonAsciiFirstChar)
        return false;
    if (caseSensitiveMatch)
        return caseSensitive.contains(
            std::u16string_view(reinterpret_cast<const char16_t*>(word.utf16()), size_t(word.size())));
    // Words of up to 128 characters are folded on the stack, which spares the allocation foldCase
    // makes for longer ones.
    char16_t buffer[128];
    if (word.size() <= 128) {
        for (qsizetype i = 0; i < word.size(); ++i)
            buffer[i] = word[i].toCaseFolded().unicode();
        return caseFolded().contains(std::u16string_view(buffer, size_t(word.size())));
    }
    return caseFolded().contains(foldCase(word));
}

// Builds the folded set once, for the first caller of caseFolded that finds it missing. `resolved`
// and the items must have their final values by then: words added to the list later are not seen.
void KeywordList::buildFolded() const
{
    const std::lock_guard<std::mutex> lock(m_folding);
    // A second thread may have waited for the lock while the first one built the set. The lock
    // already orders the two, so a relaxed load is enough here.
    if (m_foldedReady.load(std::memory_order_relaxed))
        return;
    m_caseFolded.reserve(std::size_t((resolved ? all : items).size()));
    for (const QString& item : std::as_const(resolved ? all : items))
        m_caseFolded.insert(foldCase(item));
    // Stored after the last insert: caseFolded reads the flag without the lock, and its acquire
    // load pairs with this release, so a thread that sees true sees the complete set.
    m_foldedReady.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------------------------
// Repository store helpers

DefinitionData* RepositoryData::find(const QString& name) const
{
    // The exact name is a hash look-up; only when it fails are the definitions walked ignoring
    // case, where the first match in their order wins. Null when neither finds one.
    if (auto* d = byName.value(name))
        return d;
    for (const auto& def : definitions) {
        if (def->name.compare(name, Qt::CaseInsensitive) == 0)
            return def.get();
    }
    return nullptr;
}

// Gives equal sets the same id, which lets rules be compared by number. The id is the position
// plus one, because 0 means not shared: the first set gets 1, the next different one 2. Both
// containers grow together, so the table of id n is delimiterTables[n - 1].
quint32 RepositoryData::delimitersId(const WordDelimiters& delimiters)
{
    const auto it = std::find(delimiterSets.begin(), delimiterSets.end(), delimiters);
    if (it != delimiterSets.end())
        return quint32(it - delimiterSets.begin()) + 1;
    delimiterSets.push_back(delimiters);
    delimiterTables.emplace_back(delimiters);
    return quint32(delimiterSets.size());
}

const WordSet* RepositoryData::keywordRunWords(const std::vector<const Rule*>& run)
{
    // Held while the set is built, so a second thread asking for the same run waits and gets the
    // finished set. The map owns the set through a pointer, so the address returned stays valid as
    // other runs are added.
    const std::lock_guard<std::mutex> lock(m_runWordsMutex);
    std::unique_ptr<WordSet>& words = m_runWords[run];
    if (!words) {
        words = std::make_unique<WordSet>();
        // An upper bound, since lists may share words and insert drops the repeats.
        std::size_t count = 0;
        for (const Rule* rule : run)
            count += std::size_t((rule->keywords->resolved ? rule->keywords->all : rule->keywords->items).size());
        words->reserve(count);
        for (const Rule* rule : run) {
            const KeywordList& list = *rule->keywords;
            for (const QString& item : list.resolved ? list.all : list.items) {
                // The rules of a run must agree on ignoring case. A folded and an unfolded list in
                // one set could not both be asked with the same form of the word.
                if (rule->insensitive)
                    words->insert(foldCase(item));
                else
                    words->insert(
                        std::u16string_view(reinterpret_cast<const char16_t*>(item.utf16()), std::size_t(item.size())));
            }
        }
    }
    return words.get();
}

quint16 RepositoryData::regionId(const QString& definitionName, const QString& region)
{
    // The line break between the names keeps pairs apart that would join to the same text, such as
    // "ab" with "c" and "a" with "bc". Ids count from 1.
    const QString key = definitionName + QLatin1Char('\n') + region;
    auto it = regionIds.constFind(key);
    if (it != regionIds.constEnd())
        return *it;
    const quint16 id = quint16(regionIds.size() + 1);
    regionIds.insert(key, id);
    return id;
}

// IncludeRules copy the target's expanded rules, so a context that includes another twice, that one the next twice
// and so on doubles its rules at every step: 26 steps are 2^26 rule pointers. The built-in definitions need at most
// 458 rules in one context and 6,864 in all of one definition (LaTeX); past these counts a definition is refused.
constexpr std::size_t kMaxContextRules = 4096;
constexpr std::size_t kMaxDefinitionRules = 65536;
// Includes nest at most 8 deep in the built-in definitions; the expansion recurses once a level.
constexpr int kMaxIncludeDepth = 256;

namespace {

// One budget serves all contexts of a definition and pays for every copy of a rule pointer. A
// context A with 10 rules costs 10; a context B with 5 rules of its own that includes A costs 15
// more, so 25 are gone.
struct FlattenBudget {
    std::size_t left = kMaxDefinitionRules;
    const Context* over = nullptr; // the context that went past a bound
    bool tooDeep = false;
};

} // namespace

// Expands IncludeRules in place. A cycle of includes stops at the context already being expanded. False when a
// bound was passed; what was expanded so far is then left for the caller to drop.
static bool flatten(Context* ctx, FlattenBudget& budget);

// Finds the context an IncludeRules names: "Name" is a context of the same definition,
// "Name##Other" one of the definition Other, "##Other" the initial context of Other. Null when the
// definition or context is unknown or its body can't be loaded. Loading is enough here, as names
// are known before rules are expanded.
static Context* includeTarget(Context* ctx, const Rule& rule)
{
    const QString& ref = rule.str;
    const qsizetype sep = ref.indexOf(u"##");
    DefinitionData* target = ctx->def;
    QString name = ref;
    if (sep >= 0) {
        name = ref.left(sep);
        target = ctx->def->repo ? ctx->def->repo->find(ref.mid(sep + 2)) : nullptr;
        if (!target || !target->ensureLoaded())
            return nullptr;
    }
    if (name.isEmpty())
        return target->initialContext();
    return target->contextByName.value(name);
}

static bool flatten(Context* ctx, FlattenBudget& budget)
{
    // State 1 also returns here, and the includer then copies what the target has gathered so far.
    // If A is r1, include B, r2 and B is r3, include A, then expanding A first gives B the rules
    // r3, r1, and A the rules r1, r3, r1, r2.
    if (ctx->flattenState != 0)
        return true;
    RepositoryData* const repo = ctx->def->repo;
    // The depth is counted in the repository, not in the budget: an include of another definition
    // goes through ensureReady, which starts a new budget while the recursion on the stack goes
    // on.
    if (repo && repo->flattenDepth >= kMaxIncludeDepth) {
        budget.over = ctx;
        budget.tooDeep = true;
        return false;
    }
    // Lowers the depth again on every way out, the failing ones included; a count left too high
    // would make later definitions look too deep.
    struct Level {
        RepositoryData* repo;
        explicit Level(RepositoryData* r) : repo(r) { if (repo) ++repo->flattenDepth; }
        ~Level() { if (repo) --repo->flattenDepth; }
    } level(repo);
    ctx->flattenState = 1;
    ctx->rules.clear();
    ctx->rules.reserve(std::min(ctx->ownRules.size(), kMaxContextRules));
    // Checked before every copy, so no more than the bounds is ever held.
    auto take = [&](std::size_t count) {
        // The first comparison also guards the subtraction below, as `left` is unsigned and would
        // wrap.
        if (count > budget.left || ctx->rules.size() + count > kMaxContextRules) {
            budget.over = ctx;
            return false;
        }
        budget.left -= count;
        return true;
    };
    for (const auto& rule : ctx->ownRules) {
        if (rule->type != RuleType::IncludeRules) {
            if (!take(1))
                return false;
            ctx->rules.push_back(rule.get());
            continue;
        }
        Context* target = includeTarget(ctx, *rule);
        if (!target) {
            qCWarning(lcSyntax) << "[syntax] IncludeRules of an unknown context" << rule->str << "in" << ctx->def->name;
            continue;
        }
        if (target->def != ctx->def) {
            // Recorded before the definition is readied, so includedDefinitions lists it even when
            // it is refused.
            auto& refs = ctx->def->referenced;
            if (std::find(refs.begin(), refs.end(), target->def) == refs.end())
                refs.push_back(target->def);
            // A refused definition has nothing to give.
            if (!target->def->ensureReady())
                continue;
        }
        // A target of another definition is normally expanded already and this returns at once. In
        // a cycle of definitions ensureReady answers true while the other is still resolving; then
        // its context is expanded here, on this budget.
        if (!flatten(target, budget))
            return false;
        // The target's size is known only after its own expansion, so the charge for the copy
        // comes here.
        if (!take(target->rules.size()))
            return false;
        // Of several includes that ask for it, the last one decides the attribute.
        if (rule->includeAttrib)
            ctx->attribute = target->attribute;
        ctx->rules.insert(ctx->rules.end(), target->rules.begin(), target->rules.end());
    }
    ctx->flattenState = 2;
    return true;
}

// Filters the rules for the character table. A wrong true costs a vain try, a wrong false loses
// matches, so what can't be told beforehand answers true.
bool ruleCanStartWith(const Rule& rule, char16_t c)
{
    const QChar ch(c);
    auto sameLetter = [&](QChar want) {
        return rule.insensitive ? ch.toCaseFolded() == want.toCaseFolded() : ch == want;
    };
    switch (rule.type) {
    case RuleType::DetectChar:
        // A dynamic rule takes its character from a capture while matching, so any character may
        // start it.
        return rule.dynamic || ch == rule.c1;
    case RuleType::Detect2Chars:
    case RuleType::RangeDetect:
    case RuleType::LineContinue:
        return ch == rule.c1;
    case RuleType::AnyChar:
        return rule.str.contains(ch);
    case RuleType::StringDetect:
    case RuleType::WordDetect:
        return rule.dynamic || rule.str.isEmpty() || sameLetter(rule.str.front());
    // A keyword has to begin with a character of a word, which a delimiter is not.
    case RuleType::Keyword:
        return !rule.delimiters.contains(ch);
    case RuleType::Int:
        return c >= '0' && c <= '9';
    case RuleType::Float:
        return (c >= '0' && c <= '9') || c == '.';
    case RuleType::HlCOct:
    case RuleType::HlCHex:
        return c == '0';
    case RuleType::HlCStringChar:
        return c == '\\';
    case RuleType::HlCChar:
        return c == '\'';
    case RuleType::DetectSpaces:
        return ch.isSpace();
    case RuleType::DetectIdentifier:
        return ch.isLetter() || c == '_';
    case RuleType::RegExpr:
        if (rule.dynamic)
            return true;
        // An expression that did not compile or is empty can't match anywhere, so it stays out of
        // the table.
        if (!rule.regexUsable)
            return false;
        return !rule.regexFirstKnown || rule.regexFirst.test(c);
    case RuleType::IncludeRules:
        return true;
    }
    return true;
}

// The counterpart for class 128, which stands for all characters beyond ASCII together: one
// possible character among them is enough for true.
bool ruleCanStartBeyondAscii(const Rule& rule)
{
    const auto beyond = [](QChar c) { return c.unicode() >= 128; };
    switch (rule.type) {
    case RuleType::DetectChar:
        return rule.dynamic || beyond(rule.c1);
    case RuleType::Detect2Chars:
    case RuleType::RangeDetect:
    case RuleType::LineContinue:
        return beyond(rule.c1);
    case RuleType::AnyChar:
        return std::any_of(rule.str.begin(), rule.str.end(), beyond);
    case RuleType::StringDetect:
    case RuleType::WordDetect:
        // Case folding may pair an ASCII letter with another character.
        return rule.dynamic || rule.str.isEmpty() || rule.insensitive || beyond(rule.str.front());
    case RuleType::Int:
    case RuleType::Float:
    case RuleType::HlCOct:
    case RuleType::HlCHex:
    case RuleType::HlCStringChar:
    case RuleType::HlCChar:
        return false;
    case RuleType::RegExpr:
        if (rule.dynamic)
            return true;
        if (!rule.regexUsable)
            return false;
        // Bit 128 of regexFirst stands for any first character beyond ASCII, as class 128 does in
        // the table.
        return !rule.regexFirstKnown || rule.regexFirst.test(128);
    // Letters and spaces exist beyond ASCII too, such as é and the no-break space, so these rules
    // are listed for the class without looking closer.
    case RuleType::Keyword:
    case RuleType::DetectSpaces:
    case RuleType::DetectIdentifier:
    case RuleType::IncludeRules:
        return true;
    }
    return true;
}

// Builds the table once for all threads. `rules` must be fully expanded by then: positions are
// indexes into it, and later changes would not reach the table.
const Context::CharTable& Context::buildTable() const
{
    std::call_once(charTableOnce, [this] {
        charTable = std::make_unique<CharTable>();
        CharTable& t = *charTable;
        t.candidates.reserve(rules.size());
        for (const Rule* rule : rules) {
            const bool marksSkip = rule->type == RuleType::Keyword || rule->type == RuleType::RangeDetect;
            // A dynamic DetectChar is left out because the table lists it at every character, so
            // being listed says nothing about a match.
            const bool oneAtAscii =
                (rule->type == RuleType::DetectChar && !rule->dynamic) || rule->type == RuleType::AnyChar;
            t.candidates.push_back({rule, rule->column, rule->index, rule->type, rule->firstNonSpace, marksSkip,
                                    rule->firstNonSpace || rule->column >= 0 || marksSkip, oneAtAscii});
        }
        // Keyword rules in a row among a character's candidates that are tried alike at every offset: their words
        // together, one run for each distinct row.
        const auto joinable = [](const Rule* r) {
            return r->type == RuleType::Keyword && r->keywords && r->delimitersId != 0 && !r->firstNonSpace &&
                   r->column < 0;
        };
        // Without a repository no runs are made, as it owns the joined word sets.
        RepositoryData* const repo = def ? def->repo : nullptr;
        std::map<std::vector<quint16>, quint16> runIds;
        std::vector<quint16> classRules;
        // The run over these rules (positions of `rules`), added to the table when new; false when the table holds
        // as many as its markers can name.
        const auto runOf = [&](std::vector<quint16> row, quint16& id) {
            if (const auto it = runIds.find(row); it != runIds.end()) {
                id = it->second;
                return true;
            }
            // A marker is 0x8000 plus the run's number in 16 bits, which leaves 0x8000 numbers.
            // Beyond them the rules are listed without a marker and tried one by one.
            if (t.runs.size() >= 0x8000)
                return false;
            KeywordRun run;
            run.length = quint16(row.size());
            // Each pass collects the rules of one delimiter set: the first rule whose set no
            // earlier pass took opens the group, and later rules of that set join it. With
            // delimiter ids 3, 5, 3 the first group is rules 0 and 2, the second is rule 1.
            for (int g = 0; g < KeywordRun::kMaxGroups; ++g) {
                std::vector<const Rule*> group;
                for (const quint16 r : row) {
                    if (group.empty()
                            ? std::none_of(run.probe.begin(), run.probe.begin() + g,
                                           [&](const Rule* p) { return p->delimitersId == rules[r]->delimitersId; })
                            : rules[r]->delimitersId == group.front()->delimitersId)
                        group.push_back(rules[r]);
                }
                if (group.empty())
                    break;
                run.probe[std::size_t(g)] = group.front();
                run.words[std::size_t(g)] = repo->keywordRunWords(group);
                run.groups = quint8(g + 1);
            }
            // Stops at 64 rules, as a shift past the mask's width is undefined. In the example of
            // ids 3, 5, 3 only bit 1 is set, so the mask is 2.
            for (std::size_t k = 0; run.groups > 1 && k < row.size() && k < 64; ++k)
                if (rules[row[k]]->delimitersId == run.probe[1]->delimitersId)
                    run.secondGroup |= quint64(1) << k;
            t.runs.push_back(run);
            id = quint16(t.runs.size() - 1);
            runIds.emplace(std::move(row), id);
            return true;
        };
        // A context holds at most kMaxContextRules rules, well below a run marker.
        for (int c = 0; c <= 128; ++c) {
            t.begin[std::size_t(c)] = quint32(t.positions.size());
            classRules.clear();
            for (std::size_t i = 0; i < rules.size(); ++i) {
                if (c < 128 ? ruleCanStartWith(*rules[i], char16_t(c)) : ruleCanStartBeyondAscii(*rules[i]))
                    classRules.push_back(quint16(i));
            }
            // Splits the class's rules into stretches: a row of joinable keyword rules, or a
            // single other rule. j starts past i, so each round moves on.
            for (std::size_t i = 0; i < classRules.size();) {
                std::size_t j = i + 1;
                const Rule* first = rules[classRules[i]];
                if (repo && joinable(first)) {
                    std::vector<quint32> delimiters{first->delimitersId};
                    for (; j < classRules.size() && j - i < 0x7FFF; ++j) {
                        const Rule* next = rules[classRules[j]];
                        if (!joinable(next) || next->insensitive != first->insensitive)
                            break;
                        // A third set of delimiters ends the row, and the rule that brought it
                        // opens the next one.
                        if (std::find(delimiters.begin(), delimiters.end(), next->delimitersId) == delimiters.end()) {
                            if (delimiters.size() == KeywordRun::kMaxGroups)
                                break;
                            delimiters.push_back(next->delimitersId);
                        }
                    }
                }
                quint16 id = 0;
                // A row of one gets no marker, as testing the run would save nothing over trying
                // the rule. For rules 0, 2, 3 of which the last two form run 0, the positions read
                // 0, 0x8000, 2, 3.
                if (j - i > 1 && runOf(std::vector<quint16>(classRules.begin() + std::ptrdiff_t(i),
                                                            classRules.begin() + std::ptrdiff_t(j)),
                                       id))
                    t.positions.push_back(quint16(CharTable::kFirstRun + id));
                t.positions.insert(t.positions.end(), classRules.begin() + std::ptrdiff_t(i),
                                   classRules.begin() + std::ptrdiff_t(j));
                i = j;
            }
        }
        // Closes class 128, whose end is read from the entry after its own like that of any other
        // class.
        t.begin[129] = quint32(t.positions.size());
        t.positions.shrink_to_fit();
        // Published last: table() reads this pointer without call_once, so it must not be visible
        // before the table is complete.
        charTableReady.store(charTable.get(), std::memory_order_release);
    });
    return *charTable;
}

bool DefinitionData::ensureLoaded()
{
    // Finished states are answered without the lock. Any other state is looked at again under it,
    // as another thread may have moved it on in the meantime.
    const LoadState now = state.load(std::memory_order_acquire);
    if (now == LoadState::Ready)
        return true;
    if (now == LoadState::Failed)
        return false;
    std::unique_lock<std::recursive_mutex> lock;
    if (repo)
        lock = std::unique_lock(repo->loadMutex);
    if (state == LoadState::Failed)
        return false;
    // Also true while loading or resolving. With the lock held those states can only be met by the
    // thread doing that work, coming back through the recursive mutex.
    if (state != LoadState::Header)
        return true;
    state = LoadState::Loading;
    DefinitionLoader loader(this);
    // A body that can't be read or has no contexts fails for good; later calls answer false
    // without another attempt.
    if (!loader.load() || contexts.empty()) {
        if (contexts.empty())
            qCWarning(lcSyntax) << "[syntax] definition without contexts" << filePath;
        state = LoadState::Failed;
        return false;
    }
    state = LoadState::Loaded;
    return true;
}

bool DefinitionData::ensureReady()
{
    const LoadState now = state.load(std::memory_order_acquire);
    if (now == LoadState::Ready)
        return true;
    if (now == LoadState::Failed)
        return false;
    std::unique_lock<std::recursive_mutex> lock;
    if (repo)
        lock = std::unique_lock(repo->loadMutex);
    // Resolving answers true so that definitions including each other don't recurse without end.
    // The caller may then see contexts whose rules aren't expanded yet, which flatten takes care
    // of.
    if (state == LoadState::Ready || state == LoadState::Resolving)
        return true;
    if (!ensureLoaded())
        return false;
    state = LoadState::Resolving;
    QString refusal;
    if (!DefinitionLoader(this).resolve(&refusal)) {
        qCWarning(lcSyntax).noquote() << QStringLiteral("[syntax] definition '%1' refused (%2): %3").arg(name, filePath, refusal);
        state = LoadState::Failed;
        return false;
    }
    FlattenBudget budget;
    for (auto& ctx : contexts) {
        if (flatten(ctx.get(), budget))
            continue;
        const QString context = budget.over ? budget.over->name : QString();
        if (budget.tooDeep)
            qCWarning(lcSyntax).noquote()
                << QStringLiteral("[syntax] definition '%1' refused (%2): its IncludeRules nest deeper than %3 at "
                                  "context '%4'")
                       .arg(name, filePath)
                       .arg(kMaxIncludeDepth)
                       .arg(context);
        else
            qCWarning(lcSyntax).noquote()
                << QStringLiteral("[syntax] definition '%1' refused (%2): its IncludeRules expand context '%3' past "
                                  "%4 rules, or the definition past %5")
                       .arg(name, filePath, context)
                       .arg(kMaxContextRules)
                       .arg(kMaxDefinitionRules);
        // Drops the partial lists of all contexts, not just the one that failed. The rules
        // themselves stay in ownRules, so pointers another definition of a cycle has copied still
        // point at live rules.
        for (auto& c : contexts) {
            c->rules.clear();
            c->rules.shrink_to_fit();
        }
        state = LoadState::Failed;
        return false;
    }
    // Every definition reached through a context switch must be ready before the first line is highlighted.
    for (std::size_t i = 0; i < referenced.size(); ++i)
        referenced[i]->ensureReady();
    // Captures travel with a push only to a context whose rules read them; copying them for every other push would
    // cost an allocation per switch.
    for (auto& ctx : contexts) {
        for (auto& rule : ctx->ownRules) {
            const Context* target = rule->context.context;
            if (!rule->needCaptures || !target || target->flattenState != 2)
                continue; // not yet flattened (a cycle of definitions): keep them
            // Has to follow the expansion: a dynamic rule may have come into the target through
            // IncludeRules, so its own rules alone don't tell.
            rule->needCaptures = target->dynamic || std::any_of(target->rules.begin(), target->rules.end(),
                                                                [](const Rule* r) { return r->dynamic; });
        }
    }
    // Set last, as threads that read Ready go on to the contexts without taking the lock.
    state = LoadState::Ready;
    return true;
}

// The handle points at this definition but shares ownership of the repository, so it keeps all
// definitions alive. Once the repository is gone the result is an invalid Definition.
Definition DefinitionData::handle()
{
    auto store = repoRef.lock();
    if (!store)
        return Definition();
    return Definition(std::shared_ptr<DefinitionData>(store, this));
}

// ---------------------------------------------------------------------------------------------------------------
// Definition

Definition::Definition() = default;
Definition::Definition(const Definition&) = default;
Definition& Definition::operator=(const Definition&) = default;
Definition::~Definition() = default;
Definition::Definition(std::shared_ptr<DefinitionData> data) : d(std::move(data)) {}

// Compares identity, not content: the same file read by two repositories gives unequal handles,
// and two empty handles are equal.
bool Definition::operator==(const Definition& other) const
{
    return d.get() == other.d.get();
}

// Looks at the header alone. A definition whose body turns out to be unusable is still valid;
// prepare tells whether it can highlight.
bool Definition::isValid() const
{
    return d && !d->name.isEmpty();
}

bool Definition::prepare() const
{
    return d && d->ensureReady();
}

// This and the getters down to license read header fields, so they load nothing; an empty handle
// gives empty texts and lists, or 0 for numbers.
QString Definition::filePath() const
{
    return d ? d->filePath : QString();
}

QString Definition::name() const
{
    return d ? d->name : QString();
}

QString Definition::translatedName() const
{
    return name();
}

QString Definition::section() const
{
    return d ? d->section : QString();
}

QString Definition::translatedSection() const
{
    return section();
}

QList<QString> Definition::mimeTypes() const
{
    return d ? d->mimeTypes : QStringList();
}

QList<QString> Definition::extensions() const
{
    return d ? d->extensions : QStringList();
}

int Definition::version() const
{
    return d ? d->version : 0;
}

int Definition::priority() const
{
    return d ? d->priority : 0;
}

bool Definition::isHidden() const
{
    return d && d->hidden;
}

QString Definition::style() const
{
    return d ? d->style : QString();
}

QString Definition::indenter() const
{
    return d ? d->indenter : QString();
}

QString Definition::author() const
{
    return d ? d->author : QString();
}

QString Definition::license() const
{
    return d ? d->license : QString();
}

bool Definition::isWordDelimiter(QChar c) const
{
    // Without a definition the default delimiters answer, so text without highlighting still
    // splits into words.
    if (!d)
        return WordDelimiters().contains(c);
    d->ensureLoaded();
    return d->delimiters.contains(c);
}

bool Definition::isWordWrapDelimiter(QChar c) const
{
    if (!d)
        return false;
    d->ensureLoaded();
    // A definition that names no wrap delimiters wraps at its word delimiters.
    return d->wordWrapDelimiters.isEmpty() ? d->delimiters.contains(c) : d->wordWrapDelimiters.contains(c);
}

bool Definition::foldingEnabled() const
{
    if (!d || !d->ensureLoaded())
        return false;
    return d->hasFoldingRegions || d->indentationBasedFolding;
}

bool Definition::indentationBasedFoldingEnabled() const
{
    return d && d->ensureLoaded() && d->indentationBasedFolding;
}

QStringList Definition::foldingIgnoreList() const
{
    return d && d->ensureLoaded() ? d->foldingIgnoreList : QStringList();
}

QStringList Definition::keywordLists() const
{
    QStringList names;
    if (d && d->ensureLoaded()) {
        for (const auto& list : d->keywordLists)
            names.append(list->name);
    }
    return names;
}

QStringList Definition::keywordList(const QString& name) const
{
    if (!d || !d->ensureReady())
        return {};
    const KeywordList* list = d->keywordListByName.value(name);
    // A resolved list gives its included items too, an unresolved one just its own; an unknown
    // name gives an empty list.
    return list ? (list->resolved ? list->all : list->items) : QStringList();
}

QList<Format> Definition::formats() const
{
    QList<Format> result;
    if (d && d->ensureLoaded()) {
        for (const auto& f : d->formats)
            result.append(FormatData::handle(f.get()));
    }
    return result;
}

// Walks the references breadth first. If A refers to B and C, and B to C and A, the result for A
// is B, C: repeats are dropped when they leave the queue, and A is in `seen` from the start, so a
// cycle doesn't list it.
QList<Definition> Definition::includedDefinitions() const
{
    QList<Definition> result;
    if (!d || !d->ensureReady())
        return result;
    std::vector<DefinitionData*> queue(d->referenced.begin(), d->referenced.end());
    std::vector<DefinitionData*> seen{d.get()};
    while (!queue.empty()) {
        DefinitionData* next = queue.front();
        queue.erase(queue.begin());
        if (std::find(seen.begin(), seen.end(), next) != seen.end())
            continue;
        seen.push_back(next);
        // Shares this handle's ownership, so the result keeps the repository alive by itself.
        result.append(Definition(std::shared_ptr<DefinitionData>(d, next)));
        // `referenced` is filled while rules are resolved and expanded, so the definition must be
        // readied before its references are queued. One that is refused stays in the result.
        next->ensureReady();
        queue.insert(queue.end(), next->referenced.begin(), next->referenced.end());
    }
    return result;
}

QString Definition::singleLineCommentMarker() const
{
    return d && d->ensureLoaded() ? d->singleLineComment : QString();
}

QPair<QString, QString> Definition::multiLineCommentMarker() const
{
    if (!d || !d->ensureLoaded())
        return {};
    return {d->multiLineCommentStart, d->multiLineCommentEnd};
}

} // namespace glim_syntax
