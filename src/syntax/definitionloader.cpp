/*
 * Fills a DefinitionData from its XML syntax file and then turns the names in it into pointers.
 * The work takes two passes over the shared def: load() streams the file once and hands known
 * elements to the read functions, which store lists, contexts, rules and formats with their
 * references still as text. resolve() has to follow a successful load(), because a reference may
 * name something further down the file or in another definition, which is then loaded through the
 * repository. A bad single reference is logged and left unresolved; only keyword lists that nest
 * too deep or grow too large make resolve() fail.
 */
#include "syntax/definitionloader.h"
#include "syntax/color.h"
#include "syntax/regexfirstchars.h"
#include "syntax/syntaxlog.h"
#include "syntax/theme_p.h"

#include <QDebug>
#include <QFile>
#include <QMetaEnum>
#include <QXmlStreamReader>

namespace glim_syntax {

// An absent attribute arrives as an empty view and reads as false, like any text other than "1" or
// "true" in whatever letter case. Callers that must tell absent from false test hasAttribute()
// first.
static bool attrToBool(QStringView value)
{
    return value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0;
}

// Built on the first call and shared afterwards. The lookup is case-sensitive, so "keyword" is
// found but "Keyword" is not.
static const QHash<QString, RuleType>& ruleTypes()
{
    static const QHash<QString, RuleType> types = {
        {QStringLiteral("DetectChar"), RuleType::DetectChar},
        {QStringLiteral("Detect2Chars"), RuleType::Detect2Chars},
        {QStringLiteral("AnyChar"), RuleType::AnyChar},
        {QStringLiteral("StringDetect"), RuleType::StringDetect},
        {QStringLiteral("WordDetect"), RuleType::WordDetect},
        {QStringLiteral("RegExpr"), RuleType::RegExpr},
        {QStringLiteral("keyword"), RuleType::Keyword},
        {QStringLiteral("Int"), RuleType::Int},
        {QStringLiteral("Float"), RuleType::Float},
        {QStringLiteral("HlCOct"), RuleType::HlCOct},
        {QStringLiteral("HlCHex"), RuleType::HlCHex},
        {QStringLiteral("HlCStringChar"), RuleType::HlCStringChar},
        {QStringLiteral("HlCChar"), RuleType::HlCChar},
        {QStringLiteral("RangeDetect"), RuleType::RangeDetect},
        {QStringLiteral("LineContinue"), RuleType::LineContinue},
        {QStringLiteral("DetectSpaces"), RuleType::DetectSpaces},
        {QStringLiteral("DetectIdentifier"), RuleType::DetectIdentifier},
        {QStringLiteral("IncludeRules"), RuleType::IncludeRules},
    };
    return types;
}

// Yields a null QChar for an empty attribute, because front() may not be called on an empty view.
static QChar firstChar(QStringView s)
{
    return s.isEmpty() ? QChar() : s.front();
}

// Returns false if the file cannot be opened, is too large or is not well-formed XML. In the last
// case def keeps whatever was stored before the error.
bool DefinitionLoader::load()
{
    QFile file(def->filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSyntax) << "[syntax] cannot open definition" << def->filePath << file.errorString();
        return false;
    }
    // Checked again: the file may have grown since its header was read.
    if (file.size() > kMaxDefinitionBytes) {
        qCWarning(lcSyntax) << "[syntax] definition too large:" << def->filePath << file.size() << "bytes";
        return false;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        // Elements without a reader are entered rather than skipped, which is how the loop gets
        // through the root element to the sections inside it. Each reader consumes its section up
        // to the end tag.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == u"list")
            readList(xml);
        else if (name == u"contexts")
            readContexts(xml);
        else if (name == u"itemDatas")
            readItemDatas(xml);
        else if (name == u"general")
            readGeneral(xml);
    }
    // atEnd() also becomes true after a parse error, so the readers just leave their loops without
    // reporting anything. A broken file is noticed here, whichever reader hit the error.
    if (xml.hasError()) {
        qCWarning(lcSyntax) << "[syntax] invalid definition" << def->filePath << xml.errorString() << "at line"
                            << xml.lineNumber();
        return false;
    }
    return true;
}

// Stores the list's own items and the names of the lists it includes; resolveList() merges them
// later, since an included list may not have been read yet.
void DefinitionLoader::readList(QXmlStreamReader& xml)
{
    auto list = std::make_unique<KeywordList>();
    list->name = xml.attributes().value(QLatin1String("name")).toString();
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"list")
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"item") {
            const QString item = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            // Dropping empty items is a rule that resolveList() depends on: it calls front() on
            // each item.
            if (!item.isEmpty())
                list->items.append(item);
        } else if (xml.name() == u"include") {
            const QString inc = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            if (!inc.isEmpty())
                list->includes.append(inc);
        } else {
            xml.skipCurrentElement();
        }
    }
    // The first list of a name wins and a later duplicate is discarded. The map holds a plain
    // pointer to the object that keywordLists owns; moving the unique_ptr does not move that
    // object, so the pointer stays valid.
    if (!def->keywordListByName.contains(list->name)) {
        def->keywordListByName.insert(list->name, list.get());
        def->keywordLists.push_back(std::move(list));
    }
}

void DefinitionLoader::readContexts(QXmlStreamReader& xml)
{
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"contexts")
            return;
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"context")
                readContext(xml);
            else
                xml.skipCurrentElement();
        }
    }
}

// Expects the reader to stand on the <context> start tag. Attributes belong to the current token,
// so they are taken before the loop reads on.
void DefinitionLoader::readContext(QXmlStreamReader& xml)
{
    auto ctx = std::make_unique<Context>();
    ctx->def = def;
    const auto attrs = xml.attributes();
    ctx->name = attrs.value(QLatin1String("name")).toString();
    ctx->attributeName = attrs.value(QLatin1String("attribute")).toString();
    ctx->lineEndContext.spec = attrs.value(QLatin1String("lineEndContext")).toString();
    ctx->lineEmptyContext.spec = attrs.value(QLatin1String("lineEmptyContext")).toString();
    ctx->fallthroughContext.spec = attrs.value(QLatin1String("fallthroughContext")).toString();
    ctx->dynamic = attrToBool(attrs.value(QLatin1String("dynamic")));
    ctx->noIndentationBasedFolding = attrToBool(attrs.value(QLatin1String("noIndentationBasedFolding")));
    // A fallthrough context alone turns fall-through on; the old flag without one falls through to #pop.
    const bool flag = attrToBool(attrs.value(QLatin1String("fallthrough")));
    if (ctx->fallthroughContext.spec.isEmpty() && flag)
        ctx->fallthroughContext.spec = QStringLiteral("#pop");
    // An explicit "#stay" means no fall-through. For example, fallthrough="1" alone has become
    // "#pop" by now and gives true, while fallthroughContext="#stay" gives false even with the
    // flag set.
    ctx->fallthrough = !ctx->fallthroughContext.spec.isEmpty() && ctx->fallthroughContext.spec != u"#stay";

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // No name check is needed: readRule() consumes each child up to its own end tag, so the
        // first end tag seen here is the one of the context.
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (auto rule = readRule(xml))
            ctx->ownRules.push_back(std::move(rule));
    }
    // A repeated name keeps pointing to the first context. The later one is still stored and
    // resolved, but cannot be found by name.
    if (!def->contextByName.contains(ctx->name))
        def->contextByName.insert(ctx->name, ctx.get());
    def->contexts.push_back(std::move(ctx));
}

// Returns null for an unknown element, which drops that rule but keeps the rest of the context. On
// both paths the element is consumed whole, as the loop in readContext() requires.
std::unique_ptr<Rule> DefinitionLoader::readRule(QXmlStreamReader& xml)
{
    const auto typeIt = ruleTypes().constFind(xml.name().toString());
    if (typeIt == ruleTypes().constEnd()) {
        qCWarning(lcSyntax) << "[syntax] unknown rule" << xml.name() << "in" << def->filePath;
        xml.skipCurrentElement();
        return nullptr;
    }
    auto rule = std::make_unique<Rule>();
    rule->type = *typeIt;
    rule->def = def;
    // The counter belongs to the repository, so numbering carries on from one definition to the
    // next. Without a repository every rule gets 0.
    rule->index = def->repo ? def->repo->ruleCount++ : 0;
    const auto attrs = xml.attributes();
    rule->attributeName = attrs.value(QLatin1String("attribute")).toString();
    rule->context.spec = attrs.value(QLatin1String("context")).toString();
    rule->lookAhead = attrToBool(attrs.value(QLatin1String("lookAhead")));
    rule->firstNonSpace = attrToBool(attrs.value(QLatin1String("firstNonSpace")));
    rule->dynamic = attrToBool(attrs.value(QLatin1String("dynamic")));
    rule->hasInsensitive = attrs.hasAttribute(QLatin1String("insensitive"));
    rule->insensitive = attrToBool(attrs.value(QLatin1String("insensitive")));
    rule->minimal = attrToBool(attrs.value(QLatin1String("minimal")));
    if (attrs.hasAttribute(QLatin1String("column"))) {
        bool ok = false;
        const int column = attrs.value(QLatin1String("column")).toInt(&ok);
        // A column that is not a number becomes -1 instead of the 0 that toInt() returns on
        // failure, which would be a real column.
        rule->column = ok ? column : -1;
    }
    const QString begin = attrs.value(QLatin1String("beginRegion")).toString();
    const QString end = attrs.value(QLatin1String("endRegion")).toString();
    // Region ids come from the repository, which is given the definition's name along with the
    // region's. Without a repository the regions are not set, though hasFoldingRegions still
    // records that the file names some.
    if (def->repo) {
        if (!begin.isEmpty())
            rule->beginRegion = FoldingRegion(FoldingRegion::Begin, def->repo->regionId(def->name, begin));
        if (!end.isEmpty())
            rule->endRegion = FoldingRegion(FoldingRegion::End, def->repo->regionId(def->name, end));
    }
    if (!begin.isEmpty() || !end.isEmpty())
        def->hasFoldingRegions = true;
    rule->str = attrs.value(QLatin1String("String")).toString();
    rule->delimiters = def->delimiters; // completed in resolve(), once <general> is known
    switch (rule->type) {
    case RuleType::DetectChar: {
        const auto c = attrs.value(QLatin1String("char"));
        rule->c1 = firstChar(c);
        // In a dynamic rule the character is the number of a capture: char="1" sets captureIndex
        // to 1. If it is not a digit, the rule is turned back into a plain one that compares c1.
        if (rule->dynamic && rule->c1.isDigit())
            rule->captureIndex = rule->c1.digitValue();
        else
            rule->dynamic = false;
        break;
    }
    case RuleType::Detect2Chars:
    case RuleType::RangeDetect:
        rule->c1 = firstChar(attrs.value(QLatin1String("char")));
        rule->c2 = firstChar(attrs.value(QLatin1String("char1")));
        break;
    case RuleType::LineContinue:
        // A missing attribute means a backslash, while an attribute that is present but empty
        // gives a null character.
        rule->c1 = attrs.hasAttribute(QLatin1String("char")) ? firstChar(attrs.value(QLatin1String("char")))
                                                             : QLatin1Char('\\');
        break;
    case RuleType::IncludeRules:
        // For this type the context attribute names the rules to include and is not a switch. It
        // is therefore kept in str, and the switch text read above is cleared.
        rule->str = attrs.value(QLatin1String("context")).toString();
        rule->includeAttrib = attrToBool(attrs.value(QLatin1String("includeAttrib")));
        rule->context.spec.clear();
        break;
    default:
        break;
    }
    // Per-rule delimiter changes (keyword rules may carry them).
    rule->additionalDelimiters = attrs.value(QLatin1String("additionalDeliminator")).toString();
    rule->weakDelimiters = attrs.value(QLatin1String("weakDeliminator")).toString();
    // Child rules are not part of the format any more; skip whatever is nested.
    xml.skipCurrentElement();
    return rule;
}

void DefinitionLoader::readItemDatas(QXmlStreamReader& xml)
{
    // The enum's meta-object turns style names into values, so the names accepted in files follow
    // the keys of Theme::TextStyle.
    static const QMetaEnum styles = QMetaEnum::fromType<Theme::TextStyle>();
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"itemDatas")
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() != u"itemData") {
            xml.skipCurrentElement();
            continue;
        }
        const auto attrs = xml.attributes();
        auto format = std::make_unique<FormatData>();
        format->definitionName = def->name;
        format->name = attrs.value(QLatin1String("name")).toString();
        format->id = def->repo ? def->repo->nextFormatId++ : 0;
        const QString style = attrs.value(QLatin1String("defStyleNum")).toString();
        // The "ds" prefix is cut off before the lookup: "dsKeyword" is looked up as "Keyword". An
        // unknown name leaves defaultStyle at its initial value.
        if (style.startsWith(u"ds")) {
            bool ok = false;
            const int v = styles.keyToValue(style.mid(2).toLatin1().constData(), &ok);
            if (ok)
                format->defaultStyle = Theme::TextStyle(v);
        }
        auto color = [&](QLatin1String key) { return rgbFromText(attrs.value(key)); };
        format->textColor = color(QLatin1String("color"));
        format->selectedTextColor = color(QLatin1String("selColor"));
        format->backgroundColor = color(QLatin1String("backgroundColor"));
        format->selectedBackgroundColor = color(QLatin1String("selBackgroundColor"));
        // Three states are kept apart: -1 when the attribute is absent, 0 when it is false and 1
        // when it is true. Collapsing the first two would lose the difference between "not stated"
        // and "switched off".
        auto flag = [&](QLatin1String key) -> qint8 {
            if (!attrs.hasAttribute(key))
                return -1;
            return attrToBool(attrs.value(key)) ? 1 : 0;
        };
        format->bold = flag(QLatin1String("bold"));
        format->italic = flag(QLatin1String("italic"));
        format->underline = flag(QLatin1String("underline"));
        format->strikeThrough = flag(QLatin1String("strikeOut"));
        if (attrs.hasAttribute(QLatin1String("spellChecking")))
            format->spellCheck = attrToBool(attrs.value(QLatin1String("spellChecking")));
        // The first format of a name is the one that contexts and rules will find; a duplicate is
        // still stored in formats.
        if (!def->formatByName.contains(format->name))
            def->formatByName.insert(format->name, format.get());
        def->formats.push_back(std::move(format));
        xml.skipCurrentElement();
    }
}

void DefinitionLoader::readGeneral(QXmlStreamReader& xml)
{
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"general")
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto attrs = xml.attributes();
        if (xml.name() == u"keywords") {
            if (attrs.hasAttribute(QLatin1String("casesensitive")))
                def->caseSensitive = attrToBool(attrs.value(QLatin1String("casesensitive")));
            // Weak characters are removed before the additional ones are added, so a character
            // listed in both ends up as a delimiter.
            def->delimiters.remove(attrs.value(QLatin1String("weakDeliminator")).toString());
            def->delimiters.add(attrs.value(QLatin1String("additionalDeliminator")).toString());
            def->wordWrapDelimiters = attrs.value(QLatin1String("wordWrapDeliminator")).toString();
            xml.skipCurrentElement();
        } else if (xml.name() == u"folding") {
            def->indentationBasedFolding = attrToBool(attrs.value(QLatin1String("indentationsensitive")));
            // <folding> may hold <ignores><ignore line="..."/></ignores>
            while (!xml.atEnd()) {
                const auto t = xml.readNext();
                if (t == QXmlStreamReader::EndElement && xml.name() == u"folding")
                    break;
                if (t == QXmlStreamReader::StartElement && xml.name() == u"ignore")
                    def->foldingIgnoreList.append(xml.attributes().value(QLatin1String("line")).toString());
            }
        } else if (xml.name() == u"comment") {
            // Elements not handled here are entered, not skipped, so a <comment> is reached even
            // inside a wrapping element.
            const auto kind = attrs.value(QLatin1String("name"));
            if (kind == u"singleLine") {
                def->singleLineComment = attrs.value(QLatin1String("start")).toString();
            } else if (kind == u"multiLine") {
                def->multiLineCommentStart = attrs.value(QLatin1String("start")).toString();
                def->multiLineCommentEnd = attrs.value(QLatin1String("end")).toString();
            }
            xml.skipCurrentElement();
        }
    }
}

// Resolves "Ctx", "Ctx##Def" and "##Def" to a context, loading the other definition when needed.
Context* DefinitionLoader::resolveContextRef(const QString& ref, DefinitionData** owner)
{
    const qsizetype sep = ref.indexOf(u"##");
    DefinitionData* target = def;
    QString ctxName = ref;
    if (sep >= 0) {
        ctxName = ref.left(sep);
        const QString defName = ref.mid(sep + 2);
        target = def->repo ? def->repo->find(defName) : nullptr;
        if (!target) {
            qCWarning(lcSyntax) << "[syntax]" << def->name << "refers to the unknown definition" << defName;
            return nullptr;
        }
        if (!target->ensureLoaded())
            return nullptr;
        // Records each foreign definition once, however many references lead to it, and leaves out
        // def itself.
        if (target != def && std::find(def->referenced.begin(), def->referenced.end(), target) == def->referenced.end())
            def->referenced.push_back(target);
    }
    if (owner)
        *owner = target;
    if (ctxName.isEmpty())
        return target->initialContext();
    Context* ctx = target->contextByName.value(ctxName);
    if (!ctx)
        qCWarning(lcSyntax) << "[syntax]" << def->name << "refers to the unknown context" << ref;
    return ctx;
}

// Splits a switch into a number of pops and an optional context to push. "#pop#pop!String" gives
// popCount 2 and the context String; "#pop" gives 1 and no context; an empty text or "#stay" gives
// 0 and none.
bool DefinitionLoader::resolveSwitch(ContextSwitch& sw, const QString& where)
{
    QStringView spec(sw.spec);
    spec = spec.trimmed();
    sw.popCount = 0;
    sw.context = nullptr;
    if (spec.isEmpty() || spec == u"#stay")
        return true;
    while (spec.startsWith(u"#pop")) {
        ++sw.popCount;
        spec = spec.mid(4);
    }
    if (spec.startsWith(u'!'))
        spec = spec.mid(1);
    if (spec.isEmpty())
        return true;
    sw.context = resolveContextRef(spec.toString(), nullptr);
    // The pops counted so far are kept on failure. Since resolve() ignores the result,
    // "#pop!Missing" still pops once and pushes nothing.
    if (!sw.context) {
        qCWarning(lcSyntax) << "[syntax] unresolved context switch" << sw.spec << "in" << where;
        return false;
    }
    return true;
}

// A list that includes another twice, that one the next twice and so on doubles at every step, as a chain of
// includes recurses once a step. The built-in lists hold at most 7,676 items (GAP) and nest 2 deep.
constexpr qsizetype kMaxListItems = qsizetype(1) << 17;
constexpr int kMaxListDepth = 256;

// Merges a list with everything it includes, depth first, and derives the data used for matching.
// The owner is passed along because a name without "##" inside a foreign list refers to that
// list's own definition, not to def.
KeywordList* DefinitionLoader::resolveList(DefinitionData* owner, const QString& name)
{
    KeywordList* list = owner->keywordListByName.value(name);
    // A list still marked as resolving means a cycle. It is returned as it stands, so the
    // recursion ends; the caller below then takes just its own items.
    if (!list || list->resolved || list->resolving || !listRefusal.isEmpty())
        return list;
    // listDepth counts the calls already open, also across definitions, so the 257th nested list
    // is refused. The refusal text stops the outer calls as well.
    if (listDepth >= kMaxListDepth) {
        listRefusal = QStringLiteral("its keyword lists include each other deeper than %1 at list '%2'")
                          .arg(kMaxListDepth)
                          .arg(name);
        return nullptr;
    }
    // The destructor lowers the depth on every way out of the function, so no return can leave the
    // counter too high.
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(d) { ++depth; }
        ~Level() { --depth; }
    } level(listDepth);
    list->resolving = true;
    list->all = list->items;
    for (const QString& inc : std::as_const(list->includes)) {
        const qsizetype sep = inc.indexOf(u"##");
        DefinitionData* other = owner;
        QString listName = inc;
        if (sep >= 0) {
            listName = inc.left(sep);
            other = owner->repo ? owner->repo->find(inc.mid(sep + 2)) : nullptr;
            // An include whose definition is missing or fails to load is passed over, and the list
            // is built without it.
            if (!other || !other->ensureLoaded())
                continue;
        }
        if (KeywordList* included = resolveList(other, listName)) {
            const QStringList& items = included->resolved ? included->all : included->items;
            // Checked before appending, so the merged list never exceeds 131,072 items: 100,000
            // held plus 40,000 more is refused, while reaching the limit exactly is allowed.
            if (list->all.size() + items.size() > kMaxListItems) {
                listRefusal = QStringLiteral("its keyword list '%1' includes past %2 items").arg(name).arg(kMaxListItems);
                break;
            }
            list->all += items;
        }
        if (!listRefusal.isEmpty())
            break;
    }
    int minLen = std::numeric_limits<int>::max();
    int maxLen = 0;
    list->caseSensitive.reserve(std::size_t(list->all.size()));
    for (const QString& item : std::as_const(list->all)) {
        // The set stores views, not copies. They point to the characters of the strings in
        // list->all, which must therefore stay unchanged for as long as the set is used.
        list->caseSensitive.insert(std::u16string_view(reinterpret_cast<const char16_t*>(item.utf16()), item.size()));
        const char16_t first = item.front().unicode();
        // Both letter cases are marked, so the same table also serves rules that ignore case: the
        // item "if" marks 'i' and 'I'. First characters beyond ASCII have no place in the table
        // and just raise the flag.
        if (first < 128) {
            list->firstChars.set(first);
            list->firstChars.set(QChar(first).toLower().unicode());
            list->firstChars.set(QChar(first).toUpper().unicode());
        } else {
            list->nonAsciiFirstChar = true;
        }
        minLen = std::min(minLen, int(item.size()));
        maxLen = std::max(maxLen, int(item.size()));
    }
    // Without items minLen would still be the largest int. An empty list gets 1 and 0 instead, a
    // range that no length fits.
    list->minLength = list->all.isEmpty() ? 1 : minLen;
    list->maxLength = maxLen;
    list->resolving = false;
    list->resolved = true;
    return list;
}

// The "\w"-style escapes need Unicode properties to treat letters beyond ASCII as the definitions expect.
static bool needsUnicodeProperties(const QString& pattern)
{
    // Stopping one short of the end keeps pattern[i + 1] in range, and patterns of fewer than two
    // characters return false.
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == u'\\') {
            switch (pattern[i + 1].unicode()) {
            case 'w':
            case 'W':
            case 's':
            case 'S':
            case 'd':
            case 'D':
            case 'b':
            case 'B':
                return true;
            default:
                // The escaped character is stepped over, so that two backslashes followed by "w"
                // count as a literal backslash and a letter, not as "\w".
                ++i;
            }
        } else if (pattern[i] == u'[' && pattern[i + 1] == u'[') {
            // Two opening brackets can start a POSIX class such as "[[:alpha:]]", which depends on
            // the same option.
            return true;
        }
    }
    return false;
}
// Expects rule.insensitive to be final, since it goes into both the compiled pattern and the
// first-character table.
void DefinitionLoader::finishRegex(Rule& rule)
{
    rule.regexOptions.caseInsensitive = rule.insensitive;
    rule.regexOptions.minimal = rule.minimal;
    // Patterns of dynamic rules change with the captures: they are compiled per use, always with Unicode classes.
    rule.regexOptions.unicodeProperties = rule.dynamic || needsUnicodeProperties(rule.str);
    if (rule.dynamic)
        return;
    rule.regex = Regex(rule.str, rule.regexOptions);
    // An empty pattern compiles but is marked unusable. The first characters are worked out just
    // for usable patterns, and regexFirstKnown tells whether regexFirst may be relied on.
    rule.regexUsable = rule.regex.isValid() && !rule.str.isEmpty();
    rule.regexFirstKnown = rule.regexUsable && regexFirstChars(rule.str, rule.insensitive, rule.regexFirst);
    if (!rule.regex.isValid()) {
        qCWarning(lcSyntax) << "[syntax] invalid regular expression" << rule.str << "in" << def->name << ":"
                            << rule.regex.errorString();
    }
}

// Returns false with the reason in refusal, which must not be null, once a keyword list breaks a
// limit. The contexts and rules after that point are then left unresolved.
bool DefinitionLoader::resolve(QString* refusal)
{
    // Contexts first: their attributes and switches.
    for (auto& ctx : def->contexts) {
        if (FormatData* f = def->formatByName.value(ctx->attributeName))
            ctx->attribute = FormatData::handle(f);
        resolveSwitch(ctx->lineEndContext, ctx->name);
        resolveSwitch(ctx->lineEmptyContext, ctx->name);
        resolveSwitch(ctx->fallthroughContext, ctx->name);
        // readContext() could only compare the text; this asks the switch again now that it has
        // been resolved.
        if (ctx->fallthrough && ctx->fallthroughContext.isStay())
            ctx->fallthrough = false;
        for (auto& rule : ctx->ownRules) {
            // Include rules are left as they are, with the reference still as text in str.
            if (rule->type == RuleType::IncludeRules)
                continue;
            if (FormatData* f = def->formatByName.value(rule->attributeName)) {
                rule->attribute = FormatData::handle(f);
                rule->hasAttribute = true;
            }
            resolveSwitch(rule->context, ctx->name);
            // Captures travel with every push: the rules of the new context may refer to them.
            rule->needCaptures = rule->type == RuleType::RegExpr && rule->context.context != nullptr;
            // Starts over from the definition's final set, replacing the copy taken in readRule().
            // Here additions come before removals, so a character in both of the rule's lists is
            // not a delimiter.
            rule->delimiters = def->delimiters;
            rule->delimiters.add(rule->additionalDelimiters);
            rule->delimiters.remove(rule->weakDelimiters);
            if (def->repo && rule->type == RuleType::Keyword) {
                // Needs the finished set from the lines above. Ids start at 1, so id 1 belongs to
                // table 0.
                rule->delimitersId = def->repo->delimitersId(rule->delimiters);
                rule->delimiterTable = &def->repo->delimiterTables[rule->delimitersId - 1];
            }
            switch (rule->type) {
            case RuleType::StringDetect:
            case RuleType::WordDetect:
                rule->strFolded = QString::fromStdU16String(foldCase(rule->str));
                break;
            case RuleType::Keyword:
                // An attribute on the rule wins; without one the definition's setting applies.
                // This has to wait until now because <general> may come after the contexts in the
                // file.
                if (!rule->hasInsensitive)
                    rule->insensitive = !def->caseSensitive;
                rule->keywords = resolveList(def, rule->str);
                // Tested before the null check, because a list refused for its depth also comes
                // back null and would otherwise be reported as unknown.
                if (!listRefusal.isEmpty()) {
                    *refusal = listRefusal;
                    return false;
                }
                if (!rule->keywords)
                    qCWarning(lcSyntax) << "[syntax] unknown keyword list" << rule->str << "in" << def->name;
                break;
            case RuleType::RegExpr:
                finishRegex(*rule);
                break;
            default:
                break;
            }
        }
    }
    return true;
}

} // namespace glim_syntax
