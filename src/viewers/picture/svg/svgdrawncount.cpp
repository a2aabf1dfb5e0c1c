/*
 * Counts the elements a renderer would draw for an SVG text, following references up to a bound,
 * and holds the gzip and format checks the reader uses on other files. A counter has the reader
 * build the document tree, then walks it; a reference, inherited property or picture met on the
 * way leads back into the same walk on its target, perhaps in a newly opened document. Reader and
 * walk spend one shared budget, and once it stops, the recursion unwinds.
 */
#include "viewers/picture/svg/svgdrawncount.h"

#include "viewers/picture/svg/svgdrawingreader_p.h"

#include <zlib.h>

#include <memory>
#include <utility>
#include <vector>

namespace glim_image::svg {

bool isGzip(const QByteArray& data)
{
    return data.size() >= 2 && uchar(data[0]) == 0x1f && uchar(data[1]) == 0x8b;
}

// Data zlib rejects can still return true, with `complete` false, so callers have to look at both.
// The limit is tested between pieces of 64 KiB, so `out` can end past it: with a limit of 100000,
// a second full piece brings it to 131072.
bool inflateDrawing(const QByteArray& data, qint64 limit, bool all, QByteArray& out, bool& complete)
{
    out.clear();
    complete = false;
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    // zlib's input count is narrower than qint64, so a larger size is clamped instead of wrapping
    // round.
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

// The reader passes the first 16 bytes, so fifteen blanks and a '<' pass, while sixteen blanks do
// not. A UTF-16 byte order mark is enough by itself, as the byte comparisons below would not fit
// such text.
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

using namespace drawn;

// One link in the list of elements whose property values an element inherits, nearest first. Links
// live in the stack frames of visit() and expand(), so a pointer to one must not outlast the call
// that made it.
struct Chain {
    const Chain* up = nullptr;
    int doc = 0;
    qint32 node = 0;
    bool docTail = false; // then the node's document ancestors follow, not `up`
};

// Expands every reference as the renderer does, counting what it draws, on the documents the reader makes.
class Counter {
public:
    Counter(qint64 bound, const SvgResourceLoader& loader, qint64 inflated)
        : m_budget(bound), m_reader(m_budget, loader, inflated), m_files(bool(loader))
    {
    }

    SvgDrawnCount run(const QByteArray& text)
    {
        const int main = newDoc(QString(), m_files);
        if (!m_reader.read(*m_docs[main], text))
            return m_budget.result();
        if (!m_docs[main]->nodes.empty())
            visit(main, 0, nullptr, false);
        return m_budget.result();
    }

private:
    int newDoc(const QString& base, bool files)
    {
        auto doc = std::make_unique<Doc>();
        doc->base = base;
        doc->files = files;
        m_docs.push_back(std::move(doc));
        return int(m_docs.size()) - 1;
    }

    // The document a reference names, opened once per referring document.
    int open(int from, const QString& url, bool asPicture)
    {
        Doc& doc = *m_docs[from];
        // The prefix keeps a file opened as a picture apart from the same file opened for a
        // reference, because only the latter may read further files.
        const QString cacheKey = (asPicture ? QLatin1String("p:") : QLatin1String("u:")) + url;
        const auto known = doc.opened.constFind(cacheKey);
        if (known != doc.opened.constEnd())
            return known.value();
        // Recorded as failed first, so that a file that can't be read isn't loaded again for the
        // next reference; success overwrites it below.
        doc.opened.insert(cacheKey, -1);
        QString key;
        QByteArray text;
        if (!m_reader.load(doc, doc.base, url, true, &key, &text))
            return -1;
        // A drawing shown as a picture reads no other file; a referred-to one reads beside itself.
        const bool fromData = key.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
        const int d = newDoc(fromData ? QString() : key, !asPicture && !fromData);
        Doc& opened = *m_docs[d];
        if (!m_reader.read(opened, text))
            return -1;
        m_budget.add(qint64(opened.nodes.size())); // what the renderer loads, drawn or not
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
        // For "shapes.svg#a" this opens "shapes.svg" and looks up "a"; an id that isn't there
        // gives node -1, which expand() skips.
        const int other = open(d, url.left(hash), false);
        if (other < 0)
            return {};
        return {other, m_docs[other]->ids.value(url.mid(hash + 1), -1)};
    }

    // Draws what `r` refers to: inheriting `chain` (a <use>), or its own document ancestors.
    void expand(int d, const Ref& r, const Chain* chain, bool instancing)
    {
        if (m_budget.stopped())
            return;
        const Target t = target(d, r);
        if (t.node < 0 || m_budget.stopped())
            return;
        Doc& doc = *m_docs[t.doc];
        // This finds cycles within one document. Files that refer to each other open a new copy at
        // each turn, and the bounds on files and nesting end those.
        if (doc.onStack[t.node])
            return; // a reference to itself: the renderer draws nothing there
        // What a <use> shows inherits from the <use>; anything else inherits from where it is
        // written, starting at its nearest ancestor that sets an inherited property.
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
        // Expanded once and multiplied: a marker that adds 3 to the count, on a path of 5
        // vertices, adds 3 and then 3 * 4, 15 in all.
        const qint64 before = m_budget.count();
        expand(d, r, nullptr, false);
        const qint64 once = m_budget.count() - before;
        if (times > 1 && once > 0 && !m_budget.stopped()) {
            // Dividing first avoids overflow: a product that would pass the bound is replaced by
            // bound + 1.
            if (times - 1 > (m_budget.bound() + 1) / once)
                m_budget.add(m_budget.bound() + 1);
            else
                m_budget.add(once * (times - 1));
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
        // Marked before the visit, so a further reference to this picture from the same document
        // adds nothing.
        m_docs[d]->imagesDrawn.insert(other);
        visit(other, 0, nullptr, false);
    }

    // The inherited references among `props` in effect for an element: the nearest value of each property.
    void expandInherited(const Chain* chain, quint8 props, qint64 times)
    {
        // Properties a nearer element has already set. With props 0b0110, a node setting 0b0010
        // leaves only 0b0100 to look for further up.
        quint8 hidden = 0;
        for (const Chain* c = chain; c && !m_budget.stopped(); c = c->docTail ? nullptr : c->up) {
            const Doc& doc = *m_docs[c->doc];
            for (qint32 n = c->node; n >= 0 && m_budget.step(); n = c->docTail ? doc.nodes[n].inheritFrom : -1) {
                const Node& node = doc.nodes[n];
                for (const Ref& r : node.refs) {
                    if (r.prop < kPropCount && ((1 << r.prop) & props & ~hidden))
                        expandTimes(c->doc, r, times);
                }
                // Merged after the node's own references, so when attributes and style sheets give
                // one property several values, all of them count.
                hidden |= node.sets & props;
                if ((hidden & props) == props)
                    return;
            }
        }
    }

    void visit(int d, qint32 n, const Chain* inherited, bool referred)
    {
        if (m_budget.stopped() || !m_budget.step())
            return;
        if (m_depth >= kMaxSvgNesting) {
            m_budget.fail();
            return;
        }
        struct Depth {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } depth(m_depth);
        m_budget.add(1);
        const Node& node = m_docs[d]->nodes[n];
        if ((node.role & NotInPlace) && !referred) {
            // Descendants are the nodes up to `end`: for node 4 with end 9 this adds 4, for nodes
            // 5 to 8.
            m_budget.add(node.end - n - 1); // loaded, drawn only where referred to
            return;
        }
        const Chain own{inherited, d, n, false};
        // Elements that set no inherited property are left out of the chain, which keeps the
        // search above short.
        const Chain* chain = inherits(node) ? &own : inherited;
        if (node.role & Painted)
            expandInherited(chain, kPaintProps, 1);
        if (node.role & Marked)
            expandInherited(chain, kMarkerProps, node.vertices);
        for (const Ref& r : node.refs) {
            if (m_budget.stopped())
                return;
            // Inherited properties were dealt with through the chain above; the others apply to
            // this element itself, whatever its role.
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
        // Nodes are in document order, so a child's `end` is its next sibling. Children are not
        // themselves referred to, so a <defs> inside a referenced <symbol> still isn't drawn.
        for (qint32 c = n + 1; c < node.end && !m_budget.stopped(); c = m_docs[d]->nodes[c].end)
            visit(d, c, chain, false);
    }

    // Declared before the reader, which is constructed with a reference to it.
    Budget m_budget;
    DrawingReader m_reader;
    const bool m_files;
    // Held by pointer, so references to a document stay valid when opening another makes the
    // vector grow.
    std::vector<std::unique_ptr<Doc>> m_docs;
    int m_depth = 0;
};

} // namespace

// `text` is parsed as it stands, so a gzipped drawing has to be inflated by the caller.
SvgDrawnCount countDrawnElements(const QByteArray& text, qint64 bound, const SvgResourceLoader& loader, qint64 inflated)
{
    Counter counter(bound, loader, inflated);
    return counter.run(text);
}

} // namespace glim_image::svg
