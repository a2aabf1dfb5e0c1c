/*
 * Turns a Document into the bytes of a PDF file and makes the page contents to put in one.
 * PdfWriter numbers objects by their place in m_objects, and its build lays them out in that
 * order, noting offsets for the cross-reference table. The free build function reserves numbers
 * for objects that others refer to before their text is known, then fills them with set. All
 * objects have to be added before PdfWriter::build runs, since offsets and /Size come from the
 * finished list.
 */
#include "pdf/pdffixtures.h"

#include <QFile>
#include <QRandomGenerator>

namespace pdffix {

int PdfWriter::reserve()
{
    // An empty body holds the place. The number is the new list size, so the first object is 1;
    // number 0 belongs to the free entry that heads the cross-reference table.
    m_objects.append(QByteArray());
    return int(m_objects.size());
}

int PdfWriter::add(const QByteArray& body)
{
    m_objects.append(body);
    return int(m_objects.size());
}

void PdfWriter::set(int num, const QByteArray& body)
{
    // num has to come from reserve or add: object 1 is at index 0, and a number outside the list
    // is out of bounds.
    m_objects[num - 1] = body;
}

int PdfWriter::addStream(const QByteArray& dict, const QByteArray& data, bool compress)
{
    QByteArray payload = data;
    QByteArray filter;
    if (compress) {
        // qCompress prefixes the zlib stream with its 4-byte length.
        payload = qCompress(data, 6).mid(4);
        filter = " /Filter /FlateDecode";
    }
    // /Length is taken from the payload after compression. The line break before endstream is not
    // counted in it.
    return add("<< " + dict + filter + " /Length " + QByteArray::number(payload.size()) + " >>\nstream\n" + payload +
               "\nendstream");
}

QByteArray PdfWriter::build(int root, const QByteArray& extraTrailer) const
{
    // The four bytes above 127 in the second line mark the file as binary for programs that guess
    // the type. The header is 15 bytes long, so object 1 starts at offset 15.
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < m_objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(m_objects.size() + 1) + "\n0000000000 65535 f \n";
    // Readers find an entry by multiplying its number by 20, so every entry must be exactly 20
    // bytes: ten digits, the generation, the letter, and a space plus line feed as the end. Offset
    // 15 becomes "0000000015 00000 n ".
    for (qsizetype off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(m_objects.size() + 1) + " /Root " + QByteArray::number(root) +
           " 0 R " + extraTrailer + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

namespace {

QByteArray pdfString(const QString& text)
{
    QByteArray s = text.toLatin1();
    // The backslash goes first; done later, it would double the backslashes just put before the
    // parentheses. "a(b" becomes "(a\(b)".
    s.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return "(" + s + ")";
}

QByteArray num(double v)
{
    // Fixed notation, because PDF numbers have no exponent form: 595.3 gives "595.30".
    return QByteArray::number(v, 'f', 2);
}

// Writes one level of the outline and calls itself for the children, passing the item's own number
// as their parent. For three pages without annotations, the outline root is object 10, three top
// items take 11 to 13, and a child of the first takes 14. first and last receive the end numbers
// of this level, or 0 when it is empty.
int writeOutline(PdfWriter& w, const QList<Outline>& items, int parent, const QList<int>& pageObjs, int* first,
                 int* last)
{
    // The whole level is reserved before any item is written, because /Next names an object that
    // comes later.
    QList<int> nums;
    for (int i = 0; i < items.size(); ++i)
        nums.append(w.reserve());
    for (int i = 0; i < items.size(); ++i) {
        const Outline& item = items.at(i);
        QByteArray body = "<< /Title " + pdfString(item.title) + " /Parent " + QByteArray::number(parent) + " 0 R";
        if (i > 0)
            body += " /Prev " + QByteArray::number(nums.at(i - 1)) + " 0 R";
        if (i + 1 < items.size())
            body += " /Next " + QByteArray::number(nums.at(i + 1)) + " 0 R";
        // page counts from 0 and must be below the number of pages.
        if (item.page >= 0)
            body += " /Dest [" + QByteArray::number(pageObjs.at(item.page)) + " 0 R /XYZ 0 0 0]";
        if (!item.action.isEmpty())
            body += " /A " + item.action;
        if (!item.children.isEmpty()) {
            int f = 0, l = 0;
            const int count = writeOutline(w, item.children, nums.at(i), pageObjs, &f, &l);
            body += " /First " + QByteArray::number(f) + " 0 R /Last " + QByteArray::number(l) + " 0 R /Count " +
                    QByteArray::number(count);
        }
        body += " >>";
        w.set(nums.at(i), body);
    }
    *first = nums.isEmpty() ? 0 : nums.first();
    *last = nums.isEmpty() ? 0 : nums.last();
    return int(items.size());
}

} // namespace

QByteArray build(const Document& doc)
{
    PdfWriter w;
    const int catalog = w.reserve();
    const int pagesObj = w.reserve();
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Page numbers are reserved up front so that an annotation on an early page can point to a
    // later one. With two pages they are objects 4 and 5, and "@PAGE1@" turns into "5 0 R".
    QList<int> pageObjs;
    for (int i = 0; i < doc.pages.size(); ++i)
        pageObjs.append(w.reserve());
    for (int i = 0; i < doc.pages.size(); ++i) {
        const Page& p = doc.pages.at(i);
        const int content = w.addStream(QByteArray(), p.content, p.compress);
        QByteArray annots;
        for (QByteArray a : p.annots) {
            // "@PAGE<n>@" in an annotation stands for the object of page n.
            for (int k = 0; k < pageObjs.size(); ++k)
                a.replace("@PAGE" + QByteArray::number(k) + "@", QByteArray::number(pageObjs.at(k)) + " 0 R");
            annots += QByteArray::number(w.add(a)) + " 0 R ";
        }
        QByteArray contents = QByteArray::number(content) + " 0 R";
        // The stream is stored once and listed by reference: three repeats of object 7 give "[7 0
        // R 7 0 R 7 0 R ]". A count of 1 or less gives the plain reference.
        if (p.contentRepeat > 1) {
            const QByteArray one = contents;
            contents = "[";
            for (int k = 0; k < p.contentRepeat; ++k)
                contents += one + " ";
            contents += "]";
        }
        QByteArray body = "<< /Type /Page /Parent " + QByteArray::number(pagesObj) + " 0 R /MediaBox [0 0 " +
                          num(p.size.width()) + " " + num(p.size.height()) + "] /Contents " + contents +
                          " /Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >>";
        if (p.rotate)
            body += " /Rotate " + QByteArray::number(p.rotate);
        if (!annots.isEmpty())
            body += " /Annots [" + annots + "]";
        body += " >>";
        w.set(pageObjs.at(i), body);
    }
    QByteArray kids;
    for (int n : pageObjs)
        kids += QByteArray::number(n) + " 0 R ";
    w.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageObjs.size()) + " >>");
    QByteArray cat = "<< /Type /Catalog /Pages " + QByteArray::number(pagesObj) + " 0 R";
    if (!doc.outline.isEmpty()) {
        const int outlines = w.reserve();
        int f = 0, l = 0;
        const int count = writeOutline(w, doc.outline, outlines, pageObjs, &f, &l);
        w.set(outlines, "<< /Type /Outlines /First " + QByteArray::number(f) + " 0 R /Last " + QByteArray::number(l) +
                            " 0 R /Count " + QByteArray::number(count) + " >>");
        cat += " /Outlines " + QByteArray::number(outlines) + " 0 R";
    }
    cat += " >>";
    w.set(catalog, cat);
    QByteArray trailer;
    if (!doc.info.isEmpty())
        trailer += "/Info " + QByteArray::number(w.add("<< " + doc.info + " >>")) + " 0 R ";
    // The dictionary is written as given and nothing gets encrypted. A file with /Encrypt needs an
    // /ID too, so a fixed pair goes with it.
    if (!doc.encrypt.isEmpty())
        trailer += "/Encrypt " + QByteArray::number(w.add(doc.encrypt)) +
                   " 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] ";
    return w.build(catalog, trailer);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray textContent(const QString& text, double x, double y, double size)
{
    // F1 is the font name that build puts in the resources of its pages.
    return "BT /F1 " + num(size) + " Tf " + num(x) + " " + num(y) + " Td " + pdfString(text) + " Tj ET\n";
}

QByteArray blankContent(int bytes)
{
    QByteArray out(bytes, ' ');
    for (int i = 255; i < bytes; i += 256)
        out[i] = '\n';
    return out;
}

QByteArray heavyContent(int operations)
{
    // Many overlapping, stroked Bezier curves with round joins: slow to rasterise with anti-aliasing.
    QByteArray out;
    // A curve line takes at most 53 bytes, so 64 for each spares regrowing.
    out.reserve(operations * 64);
    // The fixed seed gives the same sequence of numbers on each run.
    QRandomGenerator rng(42);
    out += "1 J 1 j 3 w\n";
    for (int i = 0; i < operations; ++i) {
        const auto r = [&rng] { return QByteArray::number(rng.bounded(600)); };
        out += "0." + QByteArray::number(rng.bounded(10)) + " 0.2 0.5 RG " + r() + " " + r() + " m " + r() + " " + r() +
               " " + r() + " " + r() + " " + r() + " " + r() + " c S\n";
    }
    return out;
}

Document numberedPages(int count, QSizeF size)
{
    Document doc;
    for (int i = 0; i < count; ++i) {
        Page p;
        p.size = size;
        p.content = textContent(QStringLiteral("Page %1").arg(i + 1));
        // Counting from 0, this picks pages 1, 8, 15 and so on. A search that ignores case finds
        // two matches on such a page, an exact one finds one.
        if (i % 7 == 0)
            p.content += textContent(QStringLiteral("needle and Needle"), 72, 400, 18);
        doc.pages.append(p);
    }
    return doc;
}

} // namespace pdffix
