#include "syntax/definition.h"
#include "syntax/definition_p.h"
#include "syntax/syntaxlog.h"
#include "syntax/theme_p.h"

#include <QDebug>
#include <QFile>
#include <QMetaEnum>
#include <QXmlStreamReader>

#include <algorithm>

namespace glim_syntax {

// ---------------------------------------------------------------------------------------------------------------
// Word delimiters and keyword lists

WordDelimiters::WordDelimiters()
{
    for (const char c : std::string_view("\t !%&()*+,-./:;<=>?[\\]^{|}~"))
        ascii.set(uchar(c));
}

void WordDelimiters::add(const QString& chars)
{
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

static std::u16string foldCase(QStringView s)
{
    std::u16string out;
    out.reserve(s.size());
    for (const QChar c : s)
        out.push_back(c.toCaseFolded().unicode());
    return out;
}

bool KeywordList::contains(QStringView word, bool caseSensitiveMatch) const
{
    if (word.size() < minLength || word.size() > maxLength)
        return false;
    const char16_t first = word.front().unicode();
    if (first < 128 ? !firstChars.test(first) : !nonAsciiFirstChar)
        return false;
    if (caseSensitiveMatch)
        return caseSensitive.find(std::u16string_view(reinterpret_cast<const char16_t*>(word.utf16()),
                                                      size_t(word.size()))) != caseSensitive.end();
    char16_t buffer[128];
    if (word.size() <= 128) {
        for (qsizetype i = 0; i < word.size(); ++i)
            buffer[i] = word[i].toCaseFolded().unicode();
        return caseFolded.find(std::u16string_view(buffer, size_t(word.size()))) != caseFolded.end();
    }
    return caseFolded.find(foldCase(word)) != caseFolded.end();
}

// ---------------------------------------------------------------------------------------------------------------
// Repository store helpers

DefinitionData* RepositoryData::find(const QString& name) const
{
    if (auto* d = byName.value(name))
        return d;
    for (const auto& def : definitions) {
        if (def->name.compare(name, Qt::CaseInsensitive) == 0)
            return def.get();
    }
    return nullptr;
}

quint16 RepositoryData::regionId(const QString& definitionName, const QString& region)
{
    const QString key = definitionName + QLatin1Char('\n') + region;
    auto it = regionIds.constFind(key);
    if (it != regionIds.constEnd())
        return *it;
    const quint16 id = quint16(regionIds.size() + 1);
    regionIds.insert(key, id);
    return id;
}

// ---------------------------------------------------------------------------------------------------------------
// Loader

static bool attrToBool(QStringView value)
{
    return value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0;
}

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

static QChar firstChar(QStringView s)
{
    return s.isEmpty() ? QChar() : s.front();
}

class DefinitionLoader {
public:
    explicit DefinitionLoader(DefinitionData* def) : def(def) {}

    bool load();
    bool resolve();

private:
    void readList(QXmlStreamReader& xml);
    void readContexts(QXmlStreamReader& xml);
    void readContext(QXmlStreamReader& xml);
    std::unique_ptr<Rule> readRule(QXmlStreamReader& xml);
    void readItemDatas(QXmlStreamReader& xml);
    void readGeneral(QXmlStreamReader& xml);

    bool resolveSwitch(ContextSwitch& sw, const QString& where);
    Context* resolveContextRef(const QString& ref, DefinitionData** owner);
    KeywordList* resolveList(DefinitionData* owner, const QString& name);
    void finishRegex(Rule& rule);

    DefinitionData* def;
};

bool DefinitionLoader::load()
{
    QFile file(def->filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSyntax) << "[syntax] cannot open definition" << def->filePath << file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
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
    if (xml.hasError()) {
        qCWarning(lcSyntax) << "[syntax] invalid definition" << def->filePath << xml.errorString() << "at line"
                            << xml.lineNumber();
        return false;
    }
    return true;
}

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
    ctx->fallthrough = !ctx->fallthroughContext.spec.isEmpty() && ctx->fallthroughContext.spec != u"#stay";

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (auto rule = readRule(xml))
            ctx->ownRules.push_back(std::move(rule));
    }
    if (!def->contextByName.contains(ctx->name))
        def->contextByName.insert(ctx->name, ctx.get());
    def->contexts.push_back(std::move(ctx));
}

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
        rule->column = ok ? column : -1;
    }
    const QString begin = attrs.value(QLatin1String("beginRegion")).toString();
    const QString end = attrs.value(QLatin1String("endRegion")).toString();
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
        rule->c1 = attrs.hasAttribute(QLatin1String("char")) ? firstChar(attrs.value(QLatin1String("char"))) : QLatin1Char('\\');
        break;
    case RuleType::IncludeRules:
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
        if (style.startsWith(u"ds")) {
            bool ok = false;
            const int v = styles.keyToValue(style.mid(2).toLatin1().constData(), &ok);
            if (ok)
                format->defaultStyle = Theme::TextStyle(v);
        }
        auto color = [&](QLatin1String key) -> QRgb {
            const auto v = attrs.value(key);
            if (v.isEmpty())
                return 0;
            const QColor c = QColor::fromString(v);
            return c.isValid() ? c.rgba() : 0;
        };
        format->textColor = color(QLatin1String("color"));
        format->selectedTextColor = color(QLatin1String("selColor"));
        format->backgroundColor = color(QLatin1String("backgroundColor"));
        format->selectedBackgroundColor = color(QLatin1String("selBackgroundColor"));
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
    if (!sw.context) {
        qCWarning(lcSyntax) << "[syntax] unresolved context switch" << sw.spec << "in" << where;
        return false;
    }
    return true;
}

KeywordList* DefinitionLoader::resolveList(DefinitionData* owner, const QString& name)
{
    KeywordList* list = owner->keywordListByName.value(name);
    if (!list || list->resolved || list->resolving)
        return list;
    list->resolving = true;
    list->all = list->items;
    for (const QString& inc : std::as_const(list->includes)) {
        const qsizetype sep = inc.indexOf(u"##");
        DefinitionData* other = owner;
        QString listName = inc;
        if (sep >= 0) {
            listName = inc.left(sep);
            other = owner->repo ? owner->repo->find(inc.mid(sep + 2)) : nullptr;
            if (!other || !other->ensureLoaded())
                continue;
        }
        if (KeywordList* included = resolveList(other, listName))
            list->all += included->resolved ? included->all : included->items;
    }
    int minLen = std::numeric_limits<int>::max();
    int maxLen = 0;
    for (const QString& item : std::as_const(list->all)) {
        list->caseSensitive.insert(std::u16string(reinterpret_cast<const char16_t*>(item.utf16()), item.size()));
        list->caseFolded.insert(foldCase(item));
        const char16_t first = item.front().unicode();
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
    list->minLength = list->all.isEmpty() ? 1 : minLen;
    list->maxLength = maxLen;
    list->resolving = false;
    list->resolved = true;
    return list;
}

// The "\w"-style escapes need Unicode properties to treat letters beyond ASCII as the definitions expect.
static bool needsUnicodeProperties(const QString& pattern)
{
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
                ++i;
            }
        } else if (pattern[i] == u'[' && pattern[i + 1] == u'[') {
            return true;
        }
    }
    return false;
}

namespace {

// A conservative look at the start of a regular expression: which ASCII characters can a non-empty match begin
// with? Anything this does not understand makes the answer "unknown", never a wrong "no".
class FirstChars {
public:
    FirstChars(QStringView pattern, bool insensitive) : p(pattern), insensitive(insensitive) {}

    bool run(std::bitset<128>& out)
    {
        bool canBeEmpty = false;
        if (!alternatives(out, canBeEmpty) || i != p.size())
            return false;
        return !canBeEmpty;
    }

private:
    QStringView p;
    bool insensitive;
    qsizetype i = 0;

    void add(std::bitset<128>& out, char16_t c) const
    {
        if (c >= 128)
            return;
        out.set(c);
        if (insensitive) {
            out.set(QChar(c).toLower().unicode());
            out.set(QChar(c).toUpper().unicode());
        }
    }
    static void addRange(std::bitset<128>& out, char16_t a, char16_t b)
    {
        for (char16_t c = a; c <= b && c < 128; ++c)
            out.set(c);
    }
    static void addClass(std::bitset<128>& out, char16_t esc)
    {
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
            if (c < 128 && !QChar(c).isLetterOrNumber()) {
                out = c;
                return true;
            }
            return false;
        }
    }

    // alternatives := sequence ('|' sequence)*, up to an unmatched ')' or the end.
    bool alternatives(std::bitset<128>& out, bool& canBeEmpty)
    {
        canBeEmpty = false;
        for (;;) {
            bool empty = false;
            if (!sequence(out, empty))
                return false;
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
                i += 2;
                continue;
            }
            if (c == u'[') {
                if (!skipClass())
                    return false;
                continue;
            }
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                if (depth == 0)
                    return true;
                --depth;
            } else if (c == u'|' && depth == 0) {
                return true;
            }
            ++i;
        }
        return depth == 0;
    }

    bool skipClass()
    {
        ++i; // '['
        if (i < p.size() && p[i] == u'^')
            ++i;
        if (i < p.size() && p[i] == u']')
            ++i;
        while (i < p.size() && p[i] != u']') {
            if (p[i] == u'\\')
                ++i;
            else if (p[i] == u'[' && i + 1 < p.size() && p[i + 1] == u':') {
                const qsizetype end = p.indexOf(u":]", i + 2);
                if (end < 0)
                    return false;
                i = end + 1;
            }
            ++i;
        }
        if (i >= p.size())
            return false;
        ++i;
        return true;
    }

    bool charClass(std::bitset<128>& out)
    {
        ++i; // '['
        if (i < p.size() && p[i] == u'^')
            return false; // negated: anything else can start a match
        bool first = true;
        while (i < p.size() && (p[i] != u']' || first)) {
            first = false;
            char16_t c = p[i].unicode();
            if (c == '[')
                return false; // POSIX classes
            if (c == '\\') {
                if (i + 1 >= p.size())
                    return false;
                const char16_t e = p[i + 1].unicode();
                i += 2;
                if (isClassEscape(e)) {
                    addClass(out, e);
                    continue;
                }
                if (!literalEscape(e, c))
                    return false;
            } else {
                ++i;
            }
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
                for (char16_t x = c; x <= hi && x < 128; ++x)
                    add(out, x);
                if (hi >= 128 && c < 128)
                    continue; // the part beyond ASCII does not matter here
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
    bool atom(std::bitset<128>& set, bool& canBeEmpty)
    {
        canBeEmpty = false;
        const char16_t c = p[i].unicode();
        switch (c) {
        case '^':
        case '$':
            ++i;
            canBeEmpty = true;
            return true;
        case '.':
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
                } else if (k == u'=' || k == u'!' || (k == u'<' && i + 2 < p.size() &&
                                                      (p[i + 2] == u'=' || p[i + 2] == u'!'))) {
                    // Lookaround: zero width, skip it.
                    int depth = 1;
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
            return false;
        default:
            add(set, c);
            ++i;
            return true;
        }
    }

    // sequence := (atom quantifier?)*
    bool sequence(std::bitset<128>& out, bool& canBeEmpty)
    {
        canBeEmpty = true;
        while (i < p.size() && p[i] != u'|' && p[i] != u')') {
            std::bitset<128> set;
            bool empty = false;
            if (!atom(set, empty))
                return false;
            if (i < p.size()) {
                const QChar q = p[i];
                if (q == u'?' || q == u'*') {
                    empty = true;
                    ++i;
                } else if (q == u'+') {
                    ++i;
                } else if (q == u'{') {
                    const qsizetype end = p.indexOf(u'}', i);
                    if (end < 0)
                        return false;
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
                return skipRest();
            }
        }
        return true;
    }
};

} // namespace

void DefinitionLoader::finishRegex(Rule& rule)
{
    QRegularExpression::PatternOptions options;
    if (rule.insensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (rule.minimal)
        options |= QRegularExpression::InvertedGreedinessOption;
    if (needsUnicodeProperties(rule.str))
        options |= QRegularExpression::UseUnicodePropertiesOption;
    if (rule.dynamic)
        return; // compiled per use, after the captures are filled in
    rule.regex.setPatternOptions(options);
    rule.regex.setPattern(rule.str);
    rule.regexUsable = rule.regex.isValid() && !rule.str.isEmpty();
    rule.regexFirstKnown = rule.regexUsable && FirstChars(rule.str, rule.insensitive).run(rule.regexFirst);
    if (!rule.regex.isValid()) {
        qCWarning(lcSyntax) << "[syntax] invalid regular expression" << rule.str << "in" << def->name << ":"
                            << rule.regex.errorString();
    }
}

bool DefinitionLoader::resolve()
{
    // Contexts first: their attributes and switches.
    for (auto& ctx : def->contexts) {
        if (FormatData* f = def->formatByName.value(ctx->attributeName))
            ctx->attribute = FormatData::handle(f);
        resolveSwitch(ctx->lineEndContext, ctx->name);
        resolveSwitch(ctx->lineEmptyContext, ctx->name);
        resolveSwitch(ctx->fallthroughContext, ctx->name);
        if (ctx->fallthrough && ctx->fallthroughContext.isStay())
            ctx->fallthrough = false;
        for (auto& rule : ctx->ownRules) {
            if (rule->type == RuleType::IncludeRules)
                continue;
            if (FormatData* f = def->formatByName.value(rule->attributeName))
                rule->attribute = FormatData::handle(f);
            resolveSwitch(rule->context, ctx->name);
            // Captures travel with every push: the rules of the new context may refer to them.
            rule->needCaptures = rule->type == RuleType::RegExpr && rule->context.context != nullptr;
            rule->delimiters = def->delimiters;
            rule->delimiters.add(rule->additionalDelimiters);
            rule->delimiters.remove(rule->weakDelimiters);
            switch (rule->type) {
            case RuleType::StringDetect:
            case RuleType::WordDetect:
                rule->strFolded = QString::fromStdU16String(foldCase(rule->str));
                break;
            case RuleType::Keyword:
                if (!rule->hasInsensitive)
                    rule->insensitive = !def->caseSensitive;
                rule->keywords = resolveList(def, rule->str);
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

// Expands IncludeRules in place. A cycle of includes stops at the context already being expanded.
static void flatten(Context* ctx);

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

static void flatten(Context* ctx)
{
    if (ctx->flattenState != 0)
        return;
    ctx->flattenState = 1;
    ctx->rules.clear();
    ctx->rules.reserve(ctx->ownRules.size());
    for (const auto& rule : ctx->ownRules) {
        if (rule->type != RuleType::IncludeRules) {
            ctx->rules.push_back(rule.get());
            continue;
        }
        Context* target = includeTarget(ctx, *rule);
        if (!target) {
            qCWarning(lcSyntax) << "[syntax] IncludeRules of an unknown context" << rule->str << "in" << ctx->def->name;
            continue;
        }
        if (target->def != ctx->def) {
            auto& refs = ctx->def->referenced;
            if (std::find(refs.begin(), refs.end(), target->def) == refs.end())
                refs.push_back(target->def);
            target->def->ensureReady();
        }
        flatten(target);
        if (rule->includeAttrib)
            ctx->attribute = target->attribute;
        ctx->rules.insert(ctx->rules.end(), target->rules.begin(), target->rules.end());
    }
    ctx->flattenState = 2;
}

bool ruleCanStartWith(const Rule& rule, char16_t c)
{
    const QChar ch(c);
    auto sameLetter = [&](QChar want) {
        return rule.insensitive ? ch.toCaseFolded() == want.toCaseFolded() : ch == want;
    };
    switch (rule.type) {
    case RuleType::DetectChar:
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
        if (!rule.regexUsable)
            return false;
        return !rule.regexFirstKnown || rule.regexFirst.test(c);
    case RuleType::IncludeRules:
        return true;
    }
    return true;
}

const Context::CharTable& Context::table() const
{
    if (!charTable) {
        charTable = std::make_unique<CharTable>();
        for (char16_t c = 0; c < 128; ++c) {
            for (const Rule* rule : rules) {
                if (ruleCanStartWith(*rule, c))
                    charTable->ascii[c].push_back(rule);
            }
        }
    }
    return *charTable;
}

bool DefinitionData::ensureLoaded()
{
    if (state == LoadState::Failed)
        return false;
    if (state != LoadState::Header)
        return true;
    state = LoadState::Loading;
    DefinitionLoader loader(this);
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
    if (state == LoadState::Ready || state == LoadState::Resolving)
        return true;
    if (!ensureLoaded())
        return false;
    state = LoadState::Resolving;
    DefinitionLoader(this).resolve();
    for (auto& ctx : contexts)
        flatten(ctx.get());
    // Every definition reached through a context switch must be ready before the first line is highlighted.
    for (std::size_t i = 0; i < referenced.size(); ++i)
        referenced[i]->ensureReady();
    state = LoadState::Ready;
    return true;
}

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

bool Definition::operator==(const Definition& other) const
{
    return d.get() == other.d.get();
}

bool Definition::isValid() const
{
    return d && !d->name.isEmpty();
}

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
        result.append(Definition(std::shared_ptr<DefinitionData>(d, next)));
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
