#include "viewers/picture/svg/svgdrawncount.h"

#include "viewers/picture/svg/svgstylerefs.h"

#include "utilities/xmlentities.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <zlib.h>

#include <memory>
#include <utility>
#include <vector>

namespace glim_image::svg {

bool isGzip(const QByteArray& data)
{
    return data.size() >= 2 && uchar(data[0]) == 0x1f && uchar(data[1]) == 0x8b;
}

bool inflateDrawing(const QByteArray& data, qint64 limit, bool all, QByteArray& out, bool& complete)
{
    out.clear();
    complete = false;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(std::min<qint64>(data.size(), std::numeric_limits<uInt>::max()));
    char buffer[64 * 1024];
    int r = Z_OK;
    while (r == Z_OK && out.size() < limit) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END)
            break;
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (r == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            break; // the stream is cut short
    }
    complete = r == Z_STREAM_END || (r == Z_OK && z.avail_in == 0);
    inflateEnd(&z);
    return !(all && out.size() >= limit && !complete);
}

bool looksLikeDrawing(const QByteArray& head)
{
    if (isGzip(head))
        return true;
    qsizetype i = 0;
    if (head.startsWith("\xef\xbb\xbf"))
        i = 3;
    else if (head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff"))
        return true;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    return i < head.size() && head[i] == '<';
}

namespace {

// What an element does with references, by its name.
enum Role : quint16 {
    Painted = 1,      // fill and stroke apply to it
    Marked = 2,       // markers apply, at each vertex
    NotInPlace = 4,   // drawn only where something refers to it
    Instancing = 8,   // <use>: what it refers to is drawn in its place, inheriting from it
    Template = 16,    // patterns and gradients: what they refer to lends them its children
    ImageRole = 32,   // <image>: another drawing, drawn whole
    FilterImage = 64, // <feImage>: an element, or another drawing
    Include = 128,    // XInclude: another file's elements in its place
};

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

// A reference: a property's url() (prop < kPropCount) or an element's href (prop == kHref).
constexpr quint8 kHref = kPropCount;
struct Ref {
    quint8 prop = 0;
    bool fragment = false; // names an element, not a whole file
    qint32 target = -1;    // the element in the same document; -1 none, -2 another document (external)
    qint32 external = -1;  // index into Doc::externals
};

struct Node {
    qint32 end = 0;          // one past the last element of its subtree
    qint32 inheritFrom = -1; // nearest ancestor that sets an inherited property or refers through one
    quint16 role = 0;
    quint8 sets = 0; // inherited properties it sets itself, which hide its ancestors' values
    qint64 vertices = 0;
    std::vector<Ref> refs;
};

// What CSS selectors look at, kept until the style sheets are applied.
struct Names {
    QString name;
    QString id;
    QStringList classes;
};

struct PendingRef {
    qint32 node;
    quint8 prop;
    QString url;
};

struct Doc {
    std::vector<Node> nodes;
    std::vector<Names> names;
    std::vector<PendingRef> pending;
    QStringList sheets;     // style sheet texts, in order
    QStringList sheetBases; // what each one's references resolve against
    QHash<QString, qint32> ids;
    QStringList externals;
    QHash<QString, std::vector<qint32>> byClass; // the elements of each class, for the style sheets
    bool byClassMade = false;
    QString base;                                // the file it came from; empty for the drawing itself
    bool files = false;                          // may read other files
    // The documents it opened, by their reference, as the renderer keeps them per document; -1 for none.
    QHash<QString, int> opened;
    QSet<int> imagesDrawn; // a drawing used as a picture is drawn once per document
    std::vector<quint16> onStack;
};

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

struct Chain {
    const Chain* up = nullptr;
    int doc = 0;
    qint32 node = 0;
    bool docTail = false; // then the node's document ancestors follow, not `up`
};

class Counter {
public:
    Counter(qint64 bound, const SvgResourceLoader& loader, qint64 inflated)
        : m_bound(std::max<qint64>(bound, 0)), m_maxSteps(std::max<qint64>(64 * m_bound, 1 << 20)), m_loader(loader),
          m_inflated(std::max<qint64>(inflated, 0))
    {
    }

    SvgDrawnCount run(const QByteArray& text)
    {
        const int main = newDoc(QString(), bool(m_loader));
        if (!parse(*m_docs[main], text, -1, 0) || !finish(*m_docs[main]))
            return result();
        if (!m_docs[main]->nodes.empty())
            visit(main, 0, nullptr, false);
        return result();
    }

private:
    SvgDrawnCount result() const
    {
        SvgDrawnCount r;
        using Status = SvgDrawnCount::Status;
        r.elements = std::min(m_count, m_bound + 1);
        r.status = m_unreadable              ? Status::Unreadable
                   : !m_notRegular.isEmpty() ? Status::NotRegular
                   : m_inflatedTooMuch       ? Status::Inflated
                   : m_tooComplex            ? Status::TooComplex
                   : m_failed                ? Status::TooMany
                                             : Status::Within;
        r.file = m_notRegular;
        return r;
    }

    bool stopped() const { return m_failed || m_unreadable; }

    void fail()
    {
        m_failed = true;
        m_count = m_bound + 1;
    }

    void add(qint64 n)
    {
        m_count = n > m_bound + 1 - m_count ? m_bound + 1 : m_count + n;
        if (m_count > m_bound)
            fail();
    }

    // Every piece of work a drawing can make the count do many times over (an element visited, a reference kept, a
    // class compared) is a step: what a crafted style sheet or nesting asks for ends at the budget, not in hours.
    bool step(qint64 n = 1)
    {
        if (m_failed)
            return false;
        m_steps += n;
        if (m_steps > m_maxSteps) {
            m_tooComplex = true;
            fail();
        }
        return !m_failed;
    }

    void keep(Doc& doc, qint32 node, quint8 prop, const QString& url)
    {
        if (step())
            doc.pending.push_back({node, prop, url});
    }

    int newDoc(const QString& base, bool files)
    {
        auto doc = std::make_unique<Doc>();
        doc->base = base;
        doc->files = files;
        m_docs.push_back(std::move(doc));
        return int(m_docs.size()) - 1;
    }

    // Reads `text` into `doc`, its elements under `parent` (an include) or as the document; false when it can't.
    bool parse(Doc& doc, const QByteArray& text, qint32 parent, int includes)
    {
        // Read through a device, a piece at a time: given the bytes, the reader would hold all of them as UTF-16 too.
        QBuffer device;
        device.setData(text);
        device.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&device);
        // Prefixes are read from the names: the renderer goes on past an undeclared one.
        xml.setNamespaceProcessing(false);
        std::vector<qint32> open;
        if (parent >= 0)
            open.push_back(parent);
        const size_t floor = open.size();
        while (!xml.atEnd() && !stopped()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (++m_parsed > m_bound + 1 || open.size() >= size_t(kMaxSvgNesting) || !step()) {
                    fail();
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
        if (stopped())
            return false;
        if (xml.hasError()) {
            m_unreadable = true;
            return false;
        }
        return true;
    }

    void readElement(Doc& doc, qint32 at, const QXmlStreamReader& xml)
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

    void property(Doc& doc, qint32 at, QStringView name, QStringView value)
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
    bool load(Doc& doc, const QString& base, const QString& url, bool drawing, QString* key, QByteArray* text)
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
                fail();
            if (r.state == SvgResource::State::NotRegular) {
                m_notRegular = r.key;
                fail();
            }
            if (r.state != SvgResource::State::Loaded)
                return false;
            *key = r.key;
            *text = r.text;
        }
        if (++m_resources > kMaxSvgResources) {
            fail();
            return false;
        }
        if (drawing && isGzip(*text)) {
            // Within what the drawing and the compressed ones before it left of the bound on inflated text.
            QByteArray inflated;
            bool complete = false;
            const qint64 left = kMaxSvgInflatedBytes - m_inflated;
            if (!inflateDrawing(*text, left, true, inflated, complete) && inflated.size() >= left) {
                m_inflatedTooMuch = true;
                fail();
                return false;
            }
            if (!complete) {
                fail();
                return false;
            }
            m_inflated += inflated.size();
            *text = std::move(inflated);
        }
        m_resourceBytes += text->size();
        if (m_resourceBytes > kMaxSvgResourceBytes) {
            fail();
            return false;
        }
        if (!drawing || !looksLikeDrawing(text->left(16)))
            return !drawing;
        // The renderer expands every entity another drawing declares, as it does the drawing's own.
        if (glim_util::xml::checkDeclaredEntities(*text, true) != glim_util::xml::EntityCheck::Fine) {
            fail();
            return false;
        }
        return true;
    }

    // An XInclude: the file's elements in its place. Included text draws nothing; it is read as elements if it looks
    // like markup, which only counts more.
    void include(Doc& doc, qint32 at, int includes)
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
    void styleSheetInstruction(Doc& doc, QStringView data)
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

    void sheetFile(Doc& doc, const QString& href, const QString& base)
    {
        QString key;
        QByteArray text;
        if (!load(doc, base, href, false, &key, &text))
            return;
        doc.sheets.append(QString::fromUtf8(text));
        doc.sheetBases.append(key.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) ? base : key);
    }

    // The style sheets' references onto the elements they may select, then every reference resolved.
    bool finish(Doc& doc)
    {
        for (qsizetype s = 0; s < doc.sheets.size() && !stopped(); ++s) {
            const QString sheet = doc.sheets[s];
            forEachRule(
                sheet,
                [&](QStringView selectors, QStringView declarations) { applyRule(doc, selectors, declarations); },
                [&](const QString& href) {
                    if (doc.sheets.size() < kMaxSvgResources)
                        sheetFile(doc, href, doc.sheetBases[s]);
                });
        }
        if (stopped())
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
        return step(qint64(doc.nodes.size()));
    }

    static bool inherits(const Node& node)
    {
        if (node.sets)
            return true;
        for (const Ref& r : node.refs) {
            if (r.prop < kPropCount && ((1 << r.prop) & kInheritedProps))
                return true;
        }
        return false;
    }

    void applyRule(Doc& doc, QStringView selectors, QStringView declarations)
    {
        std::vector<std::pair<quint8, QString>> refs;
        forEachDeclaration(declarations, [&](QStringView name, QStringView value) {
            const quint8 props = propertyMask(name);
            if (!props)
                return;
            forEachUrl(value, [&](QStringView url) {
                for (quint8 p = 0; p < kPropCount; ++p) {
                    if ((props & (1 << p)) && step())
                        refs.emplace_back(p, url.toString());
                }
            });
        });
        if (refs.empty() || stopped())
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
                    if (!step(at < 0 ? names.classes.size() + 1 : at + 1) || at < 0)
                        return false;
                }
                return true;
            };
            const auto give = [&](qint32 n) {
                if (!step() || !matches(n))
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
                    for (qint32 n = 0; n < qint32(doc.names.size()) && step(doc.names[n].classes.size()); ++n) {
                        for (const QString& c : doc.names[n].classes)
                            doc.byClass[c].push_back(n);
                    }
                }
                const std::vector<qint32> none;
                const auto found = doc.byClass.constFind(subject.classes.first());
                for (qint32 n : found == doc.byClass.constEnd() ? none : found.value()) {
                    if (stopped())
                        return;
                    give(n);
                }
                return;
            }
            for (qint32 n = 0; n < qint32(doc.nodes.size()) && !stopped(); ++n)
                give(n);
        });
    }

    void resolve(Doc& doc, const PendingRef& p)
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

    // The document a reference names, opened once per referring document.
    int open(int from, const QString& url, bool asPicture)
    {
        Doc& doc = *m_docs[from];
        const QString cacheKey = (asPicture ? QLatin1String("p:") : QLatin1String("u:")) + url;
        const auto known = doc.opened.constFind(cacheKey);
        if (known != doc.opened.constEnd())
            return known.value();
        doc.opened.insert(cacheKey, -1);
        QString key;
        QByteArray text;
        if (!load(doc, doc.base, url, true, &key, &text))
            return -1;
        // A drawing shown as a picture reads no other file; a referred-to one reads beside itself.
        const bool fromData = key.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
        const int d = newDoc(fromData ? QString() : key, !asPicture && !fromData);
        Doc& opened = *m_docs[d];
        if (!parse(opened, text, -1, 0) || !finish(opened))
            return -1;
        add(qint64(opened.nodes.size())); // what the renderer loads, drawn or not
        doc.opened.insert(cacheKey, d);
        return d;
    }

    struct Target {
        int doc = -1;
        qint32 node = -1;
    };

    Target target(int d, const Ref& r)
    {
        if (r.target >= 0)
            return {d, r.target};
        const QString url = m_docs[d]->externals.value(r.external);
        const qsizetype hash = url.lastIndexOf(QLatin1Char('#'));
        if (!r.fragment)
            return {};
        const int other = open(d, url.left(hash), false);
        if (other < 0)
            return {};
        return {other, m_docs[other]->ids.value(url.mid(hash + 1), -1)};
    }

    // Draws what `r` refers to: inheriting `chain` (a <use>), or its own document ancestors.
    void expand(int d, const Ref& r, const Chain* chain, bool instancing)
    {
        if (stopped())
            return;
        const Target t = target(d, r);
        if (t.node < 0 || stopped())
            return;
        Doc& doc = *m_docs[t.doc];
        if (doc.onStack[t.node])
            return; // a reference to itself: the renderer draws nothing there
        Chain tail{nullptr, t.doc, doc.nodes[t.node].inheritFrom, true};
        const Chain* inherited = instancing ? chain : (tail.node >= 0 ? &tail : nullptr);
        ++doc.onStack[t.node];
        visit(t.doc, t.node, inherited, true);
        --doc.onStack[t.node];
    }

    void expandTimes(int d, const Ref& r, qint64 times)
    {
        if (times <= 0)
            return;
        const qint64 before = m_count;
        expand(d, r, nullptr, false);
        const qint64 once = m_count - before;
        if (times > 1 && once > 0 && !stopped()) {
            if (times - 1 > (m_bound + 1) / once)
                add(m_bound + 1);
            else
                add(once * (times - 1));
        }
    }

    // Another drawing shown as a picture: drawn whole, once per referring document.
    void picture(int d, const Ref& r)
    {
        if (r.target != -2)
            return;
        const int other = open(d, m_docs[d]->externals.value(r.external), true);
        if (other < 0 || m_docs[d]->imagesDrawn.contains(other) || m_docs[other]->nodes.empty())
            return;
        m_docs[d]->imagesDrawn.insert(other);
        visit(other, 0, nullptr, false);
    }

    // The inherited references among `props` in effect for an element: the nearest value of each property.
    void expandInherited(const Chain* chain, quint8 props, qint64 times)
    {
        quint8 hidden = 0;
        for (const Chain* c = chain; c && !stopped(); c = c->docTail ? nullptr : c->up) {
            const Doc& doc = *m_docs[c->doc];
            for (qint32 n = c->node; n >= 0 && step(); n = c->docTail ? doc.nodes[n].inheritFrom : -1) {
                const Node& node = doc.nodes[n];
                for (const Ref& r : node.refs) {
                    if (r.prop < kPropCount && ((1 << r.prop) & props & ~hidden))
                        expandTimes(c->doc, r, times);
                }
                hidden |= node.sets & props;
                if ((hidden & props) == props)
                    return;
            }
        }
    }

    void visit(int d, qint32 n, const Chain* inherited, bool referred)
    {
        if (stopped() || !step())
            return;
        if (m_depth >= kMaxSvgNesting) {
            fail();
            return;
        }
        struct Depth {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } depth(m_depth);
        add(1);
        const Node& node = m_docs[d]->nodes[n];
        if ((node.role & NotInPlace) && !referred) {
            add(node.end - n - 1); // loaded, drawn only where referred to
            return;
        }
        const Chain own{inherited, d, n, false};
        const Chain* chain = inherits(node) ? &own : inherited;
        if (node.role & Painted)
            expandInherited(chain, kPaintProps, 1);
        if (node.role & Marked)
            expandInherited(chain, kMarkerProps, node.vertices);
        for (const Ref& r : node.refs) {
            if (stopped())
                return;
            if (r.prop < kPropCount && !((1 << r.prop) & kInheritedProps))
                expand(d, r, nullptr, false);
            if (r.prop != kHref)
                continue;
            if (node.role & Instancing)
                expand(d, r, chain, true);
            else if ((node.role & Template) && referred)
                expand(d, r, nullptr, false);
            else if ((node.role & FilterImage) && r.fragment)
                expand(d, r, nullptr, false);
            else if (node.role & (ImageRole | FilterImage))
                picture(d, r);
        }
        for (qint32 c = n + 1; c < node.end && !stopped(); c = m_docs[d]->nodes[c].end)
            visit(d, c, chain, false);
    }

    const qint64 m_bound;
    const qint64 m_maxSteps;
    const SvgResourceLoader& m_loader;
    std::vector<std::unique_ptr<Doc>> m_docs;
    qint64 m_count = 0;
    qint64 m_parsed = 0;
    qint64 m_steps = 0;
    qint64 m_resourceBytes = 0;
    qint64 m_inflated = 0;
    int m_resources = 0;
    int m_depth = 0;
    bool m_failed = false;
    bool m_tooComplex = false;
    bool m_inflatedTooMuch = false;
    bool m_unreadable = false;
    QString m_notRegular; // the file that is no regular file, once one is named
};

} // namespace

SvgDrawnCount countDrawnElements(const QByteArray& text, qint64 bound, const SvgResourceLoader& loader, qint64 inflated)
{
    Counter counter(bound, loader, inflated);
    return counter.run(text);
}

} // namespace glim_image::svg
