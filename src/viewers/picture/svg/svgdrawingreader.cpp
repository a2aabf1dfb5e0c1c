#include "viewers/picture/svg/svgdrawingreader_p.h"

#include "utilities/xmlentities.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace glim_image::svg::drawn {

namespace {

quint16 roleOf(QStringView name)
{
    static const QHash<QString, quint16> roles = {
        {QStringLiteral("path"), Painted | Marked},
        {QStringLiteral("line"), Painted | Marked},
        {QStringLiteral("polyline"), Painted | Marked},
        {QStringLiteral("polygon"), Painted | Marked},
        {QStringLiteral("rect"), Painted},
        {QStringLiteral("circle"), Painted},
        {QStringLiteral("ellipse"), Painted},
        {QStringLiteral("text"), Painted},
        {QStringLiteral("tspan"), Painted},
        {QStringLiteral("textPath"), Painted},
        {QStringLiteral("tref"), Painted},
        {QStringLiteral("use"), Instancing},
        {QStringLiteral("image"), ImageRole},
        {QStringLiteral("feImage"), FilterImage},
        {QStringLiteral("include"), Include},
        {QStringLiteral("pattern"), Template | NotInPlace},
        {QStringLiteral("linearGradient"), Template | NotInPlace},
        {QStringLiteral("radialGradient"), Template | NotInPlace},
        {QStringLiteral("defs"), NotInPlace},
        {QStringLiteral("symbol"), NotInPlace},
        {QStringLiteral("marker"), NotInPlace},
        {QStringLiteral("clipPath"), NotInPlace},
        {QStringLiteral("mask"), NotInPlace},
        {QStringLiteral("filter"), NotInPlace},
        {QStringLiteral("style"), NotInPlace},
        {QStringLiteral("script"), NotInPlace},
        {QStringLiteral("title"), NotInPlace},
        {QStringLiteral("desc"), NotInPlace},
        {QStringLiteral("metadata"), NotInPlace},
    };
    return roles.value(name.toString(), 0);
}

bool isInherit(QStringView value)
{
    const QStringView v = value.trimmed();
    return v.compare(QLatin1String("inherit"), Qt::CaseInsensitive) == 0 ||
           v.compare(QLatin1String("unset"), Qt::CaseInsensitive) == 0;
}

// An upper bound on the vertices of a path's data or a list of points: every number and every command.
qint64 vertexBound(QStringView data, bool points)
{
    qint64 tokens = 0;
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n) {
        const QChar c = data[i];
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+')) {
            ++tokens;
            ++i;
            while (i < n && (data[i].isDigit() || data[i] == QLatin1Char('.') || data[i] == QLatin1Char('e') ||
                             data[i] == QLatin1Char('E') ||
                             ((data[i] == QLatin1Char('-') || data[i] == QLatin1Char('+')) &&
                              (data[i - 1] == QLatin1Char('e') || data[i - 1] == QLatin1Char('E')))))
                ++i;
        } else {
            if (!points && c.isLetter())
                ++tokens;
            ++i;
        }
    }
    return points ? tokens / 2 + 2 : tokens + 1;
}

// The text with every line break in the values of the entities its document type declares turned into a space.
// Qt's reader stops at a line break inside a tag an entity stands for ("<rect\n  width=...") with "Invalid XML
// name", where librsvg reads on; in markup and in the attributes and styles the count reads, a line break stands for
// what a space does. Anything else is left as it is, and without such a break the text is the same bytes.
QByteArray entityValuesOnOneLine(const QByteArray& text)
{
    const char* const s = text.constData();
    const qsizetype n = text.size();
    const qsizetype doctype = QByteArrayView(text).first(std::min(n, glim_util::xml::kEntityScanBytes)).indexOf("<!DOCTYPE");
    if (doctype < 0)
        return text;
    const auto at = [&](qsizetype i, const char* word) { return QByteArrayView(s + i, n - i).startsWith(word); };
    const auto closing = [&](qsizetype i, char quote) {
        const void* found = std::memchr(s + i, quote, size_t(n - i));
        return found ? static_cast<const char*>(found) - s : n;
    };
    // The declarations start after the first '[' outside the identifiers' quotes.
    qsizetype i = doctype + 9;
    while (i < n && s[i] != '[') {
        if (s[i] == '>')
            return text;
        i = (s[i] == '"' || s[i] == '\'') ? closing(i + 1, s[i]) + 1 : i + 1;
    }
    std::vector<qsizetype> breaks;
    while (++i < n && s[i] != ']') {
        if (at(i, "<!--")) {
            const qsizetype end = QByteArrayView(s + i, n - i).indexOf("-->");
            i = end < 0 ? n : i + end + 2;
        } else if (at(i, "<?")) {
            const qsizetype end = QByteArrayView(s + i, n - i).indexOf("?>");
            i = end < 0 ? n : i + end + 1;
        } else if (at(i, "<!")) {
            const bool entity = at(i, "<!ENTITY");
            for (++i; i < n && s[i] != '>'; ++i) {
                if (s[i] != '"' && s[i] != '\'')
                    continue;
                const qsizetype end = closing(i + 1, s[i]);
                for (qsizetype j = i + 1; entity && j < end; ++j) {
                    if (s[j] == '\n' || s[j] == '\r')
                        breaks.push_back(j);
                }
                i = end;
            }
        }
    }
    if (breaks.empty())
        return text;
    QByteArray out = text;
    for (const qsizetype b : breaks)
        out[b] = ' ';
    return out;
}

} // namespace

void DrawingReader::keep(Doc& doc, qint32 node, quint8 prop, const QString& url)
{
    if (m_budget.step())
        doc.pending.push_back({node, prop, url});
}

// Reads `text` into `doc`, its elements under `parent` (an include) or as the document; false when it can't.
bool DrawingReader::parse(Doc& doc, const QByteArray& text, qint32 parent, int includes)
{
    // Read through a device, a piece at a time: given the bytes, the reader would hold all of them as UTF-16 too.
    QBuffer device;
    device.setData(entityValuesOnOneLine(text));
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&device);
    // Prefixes are read from the names: the renderer goes on past an undeclared one.
    xml.setNamespaceProcessing(false);
    std::vector<qint32> open;
    if (parent >= 0)
        open.push_back(parent);
    const size_t floor = open.size();
    while (!xml.atEnd() && !m_budget.stopped()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++m_parsed > m_budget.bound() + 1 || open.size() >= size_t(kMaxSvgNesting) || !m_budget.step()) {
                m_budget.fail();
                return false;
            }
            const qint32 at = qint32(doc.nodes.size());
            doc.nodes.emplace_back();
            doc.names.emplace_back();
            readElement(doc, at, xml);
            open.push_back(at);
            if (doc.nodes[at].role & Include)
                include(doc, at, includes);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (open.size() > floor) {
                doc.nodes[open.back()].end = qint32(doc.nodes.size());
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (open.size() > floor && doc.names[open.back()].name == QLatin1String("style"))
                doc.sheets.back() += xml.text();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
                styleSheetInstruction(doc, xml.processingInstructionData());
            break;
        default:
            break;
        }
    }
    if (m_budget.stopped())
        return false;
    if (xml.hasError()) {
        m_budget.unreadable();
        return false;
    }
    return true;
}

void DrawingReader::readElement(Doc& doc, qint32 at, const QXmlStreamReader& xml)
{
    const QStringView qualified = xml.qualifiedName();
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    Names& names = doc.names[at];
    names.name = qualified.mid(colon + 1).toString();
    Node& node = doc.nodes[at];
    node.role = roleOf(names.name);
    if ((node.role & Include) && colon < 0)
        node.role = 0; // XInclude's element always comes with its namespace's prefix
    node.end = at + 1;
    if (names.name == QLatin1String("style")) {
        doc.sheets.append(QString());
        doc.sheetBases.append(doc.base);
    }
    QString d, points;
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        const QStringView q = a.qualifiedName();
        const qsizetype c = q.lastIndexOf(QLatin1Char(':'));
        const QStringView local = q.mid(c + 1);
        const QStringView value = a.value();
        if (local == QLatin1String("href")) {
            keep(doc, at, kHref, value.trimmed().toString());
        } else if (c >= 0) {
            continue;
        } else if (local == QLatin1String("id")) {
            names.id = value.toString();
            if (!doc.ids.contains(names.id))
                doc.ids.insert(names.id, at); // the first element of an id is the one referred to
        } else if (local == QLatin1String("class")) {
            names.classes = value.toString().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } else if (local == QLatin1String("style")) {
            forEachDeclaration(value, [&](QStringView name, QStringView v) { property(doc, at, name, v); });
        } else if (local == QLatin1String("d")) {
            d = value.toString();
        } else if (local == QLatin1String("points")) {
            points = value.toString();
        } else {
            property(doc, at, local, value);
        }
    }
    if (node.role & Marked) {
        if (names.name == QLatin1String("line"))
            node.vertices = 2;
        else if (names.name == QLatin1String("path"))
            node.vertices = vertexBound(d, false);
        else
            node.vertices = vertexBound(points, true);
    }
}

void DrawingReader::property(Doc& doc, qint32 at, QStringView name, QStringView value)
{
    const quint8 props = propertyMask(name);
    if (!props)
        return;
    if (!isInherit(value))
        doc.nodes[at].sets |= props & kInheritedProps;
    forEachUrl(value, [&](QStringView url) {
        for (quint8 p = 0; p < kPropCount; ++p) {
            if (props & (1 << p))
                keep(doc, at, p, url.toString());
        }
    });
}

// The text of a file the document names, resolved against `base`; false when there is none to read.
bool DrawingReader::load(Doc& doc, const QString& base, const QString& url, bool drawing, QString* key,
                         QByteArray* text)
{
    if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // A picture that says it is of another type goes to that type's reader; only drawings are counted.
        const qsizetype comma = url.indexOf(QLatin1Char(','));
        const QString type = url.mid(5, comma < 0 ? -1 : comma - 5).section(QLatin1Char(';'), 0, 0).trimmed();
        if (drawing && !type.isEmpty() && type.compare(QLatin1String("image/svg+xml"), Qt::CaseInsensitive) != 0)
            return false;
        *key = url;
        *text = decodeDataUrl(url);
        if (drawing && !looksLikeDrawing(text->left(16)))
            return false;
    } else {
        if (!doc.files || !m_loader)
            return false;
        const SvgResource r = m_loader(base, url, drawing);
        if (r.state == SvgResource::State::Refused)
            m_budget.fail();
        if (r.state == SvgResource::State::NotRegular) {
            m_budget.notRegular(r.key);
        }
        if (r.state != SvgResource::State::Loaded)
            return false;
        *key = r.key;
        *text = r.text;
    }
    if (++m_resources > kMaxSvgResources) {
        m_budget.fail();
        return false;
    }
    if (drawing && isGzip(*text)) {
        // Within what the drawing and the compressed ones before it left of the bound on inflated text.
        QByteArray inflated;
        bool complete = false;
        const qint64 left = kMaxSvgInflatedBytes - m_inflated;
        if (!inflateDrawing(*text, left, true, inflated, complete) && inflated.size() >= left) {
            m_budget.inflatedTooMuch();
            return false;
        }
        if (!complete) {
            m_budget.fail();
            return false;
        }
        m_inflated += inflated.size();
        *text = std::move(inflated);
    }
    m_resourceBytes += text->size();
    if (m_resourceBytes > kMaxSvgResourceBytes) {
        m_budget.fail();
        return false;
    }
    if (!drawing || !looksLikeDrawing(text->left(16)))
        return !drawing;
    // The renderer expands every entity another drawing declares, as it does the drawing's own.
    if (glim_util::xml::checkDeclaredEntities(*text, true) != glim_util::xml::EntityCheck::Fine) {
        m_budget.fail();
        return false;
    }
    return true;
}

// An XInclude: the file's elements in its place. Included text draws nothing; it is read as elements if it looks
// like markup, which only counts more.
void DrawingReader::include(Doc& doc, qint32 at, int includes)
{
    QString href;
    for (auto p = doc.pending.rbegin(); p != doc.pending.rend() && p->node == at; ++p) {
        if (p->prop == kHref)
            href = p->url;
    }
    QString key;
    QByteArray text;
    if (href.isEmpty() || includes >= kMaxSvgResources || !load(doc, doc.base, href, true, &key, &text))
        return;
    parse(doc, text, at, includes + 1);
}

// The pseudo-attributes of <?xml-stylesheet?>, name="value" one after another: the last href is the one read.
void DrawingReader::styleSheetInstruction(Doc& doc, QStringView data)
{
    QString href;
    qsizetype i = 0;
    const qsizetype n = data.size();
    // What was read before a malformed part still counts: reading too much only counts more.
    while (i < n) {
        while (i < n && data[i].isSpace())
            ++i;
        const qsizetype name = i;
        while (i < n && !data[i].isSpace() && data[i] != QLatin1Char('='))
            ++i;
        const QStringView attribute = data.mid(name, i - name);
        while (i < n && data[i].isSpace())
            ++i;
        if (i >= n || data[i] != QLatin1Char('='))
            break;
        ++i;
        while (i < n && data[i].isSpace())
            ++i;
        if (i >= n || (data[i] != QLatin1Char('"') && data[i] != QLatin1Char('\'')))
            break;
        const qsizetype close = data.indexOf(data[i], i + 1);
        if (close < 0)
            break;
        if (attribute == QLatin1String("href"))
            href = data.mid(i + 1, close - i - 1).toString();
        i = close + 1;
    }
    if (!href.isEmpty())
        sheetFile(doc, href, doc.base);
}

void DrawingReader::sheetFile(Doc& doc, const QString& href, const QString& base)
{
    QString key;
    QByteArray text;
    if (!load(doc, base, href, false, &key, &text))
        return;
    doc.sheets.append(QString::fromUtf8(text));
    doc.sheetBases.append(key.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) ? base : key);
}

// The style sheets' references onto the elements they may select, then every reference resolved.
bool DrawingReader::finish(Doc& doc)
{
    for (qsizetype s = 0; s < doc.sheets.size() && !m_budget.stopped(); ++s) {
        const QString sheet = doc.sheets[s];
        forEachRule(
            sheet, [&](QStringView selectors, QStringView declarations) { applyRule(doc, selectors, declarations); },
            [&](const QString& href) {
                if (doc.sheets.size() < kMaxSvgResources)
                    sheetFile(doc, href, doc.sheetBases[s]);
            });
    }
    if (m_budget.stopped())
        return false;
    for (const PendingRef& p : doc.pending)
        resolve(doc, p);
    doc.pending = {};
    doc.names = {};
    doc.byClass.clear();
    doc.sheets.clear();
    doc.onStack.assign(doc.nodes.size(), 0);
    for (qint32 n = 0; n < qint32(doc.nodes.size()); ++n) {
        // Children follow their parent: the parent's value is final when its children are reached.
        for (qint32 c = n + 1; c < doc.nodes[n].end; c = doc.nodes[c].end)
            doc.nodes[c].inheritFrom = inherits(doc.nodes[n]) ? n : doc.nodes[n].inheritFrom;
    }
    return m_budget.step(qint64(doc.nodes.size()));
}

void DrawingReader::applyRule(Doc& doc, QStringView selectors, QStringView declarations)
{
    std::vector<std::pair<quint8, QString>> refs;
    forEachDeclaration(declarations, [&](QStringView name, QStringView value) {
        const quint8 props = propertyMask(name);
        if (!props)
            return;
        forEachUrl(value, [&](QStringView url) {
            for (quint8 p = 0; p < kPropCount; ++p) {
                if ((props & (1 << p)) && m_budget.step())
                    refs.emplace_back(p, url.toString());
            }
        });
    });
    if (refs.empty() || m_budget.stopped())
        return;
    // A selector may pick fewer elements than its last compound does, never more: those all get the references,
    // without hiding their ancestors' values.
    forEachSubject(selectors, [&](const StyleSubject& subject) {
        const auto matches = [&](qint32 n) {
            const Names& names = doc.names[n];
            if (!subject.type.isEmpty() && names.name != subject.type)
                return false;
            if (!subject.id.isEmpty() && names.id != subject.id)
                return false;
            for (const QString& c : subject.classes) {
                // Each class of the element looked at is a comparison.
                const qsizetype at = names.classes.indexOf(c);
                if (!m_budget.step(at < 0 ? names.classes.size() + 1 : at + 1) || at < 0)
                    return false;
            }
            return true;
        };
        const auto give = [&](qint32 n) {
            if (!m_budget.step() || !matches(n))
                return;
            for (const auto& [prop, url] : refs)
                keep(doc, n, prop, url);
        };
        if (!subject.id.isEmpty()) {
            if (const qint32 n = doc.ids.value(subject.id, -1); n >= 0)
                give(n);
            return;
        }
        if (!subject.classes.isEmpty()) {
            if (!std::exchange(doc.byClassMade, true)) {
                for (qint32 n = 0; n < qint32(doc.names.size()) && m_budget.step(doc.names[n].classes.size()); ++n) {
                    for (const QString& c : doc.names[n].classes)
                        doc.byClass[c].push_back(n);
                }
            }
            const std::vector<qint32> none;
            const auto found = doc.byClass.constFind(subject.classes.first());
            for (qint32 n : found == doc.byClass.constEnd() ? none : found.value()) {
                if (m_budget.stopped())
                    return;
                give(n);
            }
            return;
        }
        for (qint32 n = 0; n < qint32(doc.nodes.size()) && !m_budget.stopped(); ++n)
            give(n);
    });
}

void DrawingReader::resolve(Doc& doc, const PendingRef& p)
{
    Ref r;
    r.prop = p.prop;
    const qsizetype hash = p.url.lastIndexOf(QLatin1Char('#'));
    r.fragment = hash >= 0 && hash + 1 < p.url.size();
    if (hash == 0) {
        r.target = doc.ids.value(p.url.mid(1), -1);
        if (r.target < 0)
            return; // a reference to no element draws nothing
    } else if (!p.url.isEmpty()) {
        r.target = -2;
        r.external = qint32(doc.externals.size());
        doc.externals.append(p.url);
    } else {
        return;
    }
    doc.nodes[p.node].refs.push_back(r);
}

} // namespace glim_image::svg::drawn
