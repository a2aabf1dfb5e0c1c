// What a drawing draws once its references are expanded: nested <use>, patterns, markers, inherited and style-sheet
// references, other files and embedded drawings, each counted as the renderer expands it, and refused past the bound.

#include "hostilesvg.h"
#include "picturefixtures.h"
#include "support/testsupport.h"
#include "viewers/picture/svg/svgdocument.h"
#include "viewers/picture/svg/svgdrawncount.h"
#include "viewers/picture/svg/svgstylerefs.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using glim_image::svg::SvgDrawnCount;
using Status = SvgDrawnCount::Status;

namespace {

using picfix::kSvgHead;
using picfix::nestedUses;

// Patterns nested `depth` deep, each filling `width` rectangles with the one below.
QByteArray nestedPatterns(int depth, int width)
{
    return picfix::nestedReferences(
        depth, width, "<pattern id='p0' width='1' height='1'><rect width='1' height='1'/></pattern>",
        "<pattern id='p%n' width='1' height='1'>%r</pattern>", "<rect width='1' height='1' fill='url(#p%p)'/>",
        "<rect width='9' height='9' fill='url(#p%n)'/>");
}

QByteArray rects(int n, const QByteArray& attributes = {})
{
    return QByteArray("<rect width='1' height='1' " + attributes + "/>").repeated(n);
}

// A pattern of 100 rectangles, which every shape filled with it draws again.
const QByteArray kPattern = "<defs><pattern id='p' width='1' height='1'>" + rects(100) + "</pattern></defs>";

} // namespace

class SvgDrawnCountTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void counts_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("elements"); // -1: the bound + 1; -2: not compared

        const int within = int(Status::Within), tooMany = int(Status::TooMany);
        QTest::newRow("plain") << kSvgHead + "<rect/><circle/></svg>" << within << qint64(3);
        // svg, defs, circle, 2 x (g + 2 uses), the last use; then l2 drawn: g + 2 x (use + l1 (g + 2 x (use + 1))).
        QTest::newRow("uses 2 x 2") << nestedUses(2, 2) << within << qint64(10 + 13);
        QTest::newRow("uses 7 x 7: 823,543 circles") << nestedUses(7, 7) << tooMany << qint64(-1);
        QTest::newRow("uses 9 x 10") << nestedUses(9, 10) << tooMany << qint64(-1);
        QTest::newRow("a reference to no element draws nothing")
            << kSvgHead + "<use xlink:href='#none'/><use href='#'/><rect fill='url(#none)'/></svg>" << within
            << qint64(4);
        // svg, g, use, then g drawn once more with its use, which would be itself again.
        QTest::newRow("a reference to itself")
            << kSvgHead + "<g id='a'><use href='#a'/></g></svg>" << within << qint64(5);
        QTest::newRow("patterns 6 deep, 10 wide") << nestedPatterns(6, 10) << tooMany << qint64(-1);
        QTest::newRow("patterns 2 deep, 3 wide") << nestedPatterns(2, 3) << within << qint64(-2);
        // 1000 shapes under a group filled with the pattern: each draws its 100 rectangles.
        QTest::newRow("fill inherited by every shape")
            << kSvgHead + kPattern + "<g fill='url(#p)'>" + rects(1000) + "</g></svg>" << tooMany << qint64(-1);
        QTest::newRow("fill hidden by a nearer value")
            << kSvgHead + kPattern + "<g fill='url(#p)'><g fill='red'>" + rects(1000) + "</g></g></svg>" << within
            << qint64(1 + 2 + 100 + 2 + 1000);
        QTest::newRow("fill from a style sheet's class")
            << kSvgHead + "<style>.a { fill: url(#p) }</style>" + kPattern + rects(1000, "class='a'") + "</svg>"
            << tooMany << qint64(-1);
        QTest::newRow("a rule of 80,000 classes on two elements of 80,000 classes")
            << hostilesvg::classesOnClasses() << int(Status::TooComplex) << qint64(-1);
        // 4,000 references given to each of 2,000 elements: eight million kept before any is followed.
        QTest::newRow("a rule of 4,000 references on 2,000 elements")
            << kSvgHead + "<style>.a { " + QByteArray("fill: url(#p); ").repeated(4000) + "}</style>" +
                   "<defs><pattern id='p'><rect/></pattern></defs>" + rects(2000, "class='a'") + "</svg>"
            << int(Status::TooComplex) << qint64(-1);
        QTest::newRow("rules of a few classes on a thousand elements")
            << kSvgHead + "<style>.c.b.a { stroke: url(#q) } .b.x { fill: url(#q) }</style>" +
                   "<defs><pattern id='q'><rect/></pattern></defs>" + rects(1000, "class='a b c'") + "</svg>"
            << within << qint64(1 + 1 + 3 + 1000 * 3);
        QTest::newRow("style sheet selecting no element")
            << kSvgHead + "<style>.b { fill: url(#p) }</style>" + kPattern + rects(1000, "class='a'") + "</svg>"
            << within << qint64(1 + 1 + 102 + 1000);
        QTest::newRow("fill in a style attribute")
            << kSvgHead + kPattern + rects(1000, "style='stroke:none;fill:url(\"#p\")'") + "</svg>" << tooMany
            << qint64(-1);
        // A marker of 100 circles at each of a polyline's 1200 points.
        QTest::newRow("marker at every vertex")
            << kSvgHead + "<marker id='m'>" + QByteArray("<circle r='1'/>").repeated(100) +
                   "</marker><polyline marker-mid='url(#m)' points='" + QByteArray("1,1 ").repeated(1200) + "'/></svg>"
            << tooMany << qint64(-1);
        // svg, marker + circle in place, line, and the marker twice with its circle.
        QTest::newRow("marker at both ends of a line")
            << kSvgHead +
                   "<marker id='m'><circle r='1'/></marker><line marker-start='url(#m)' marker-end='url(#m)'/></svg>"
            << within << qint64(-2);
        QTest::newRow("a drawing embedded as a picture")
            << kSvgHead + "<image href='data:image/svg+xml;base64," + nestedUses(7, 7).toBase64() + "'/></svg>"
            << tooMany << qint64(-1);
        // Photos embedded by the hundred are read by their own decoders: only drawings count, as other files.
        QTest::newRow("embedded pictures of other types")
            << kSvgHead + QByteArray("<image href='data:image/png;base64,iVBORw0KGgo='/>").repeated(300) +
                   "<image href='data:;base64,iVBORw0KGgo='/></svg>"
            << within << qint64(302);
        QTest::newRow("elements nested past the bound")
            << kSvgHead + QByteArray("<g>").repeated(1100) + QByteArray("</g>").repeated(1100) + "</svg>" << tooMany
            << qint64(-1);
        QTest::newRow("no XML") << QByteArray("<svg><g>") << int(Status::Unreadable) << qint64(-2);
        // Elements an entity of the document type stands for, its tags over several lines as editors write them.
        const QByteArray entities = "<!DOCTYPE svg [\n<!-- a square ] -->\n<!ENTITY Square '<rect\r\n  width=\"10\"\n"
                                    "  height=\"10\"/>'>\n<!ENTITY Two \"<g>&Square;\n&Square;</g>\">\n]>\n<svg "
                                    "xmlns='http://www.w3.org/2000/svg'>&Two;&Square;</svg>";
        QTest::newRow("entities' elements over several lines") << entities << within << qint64(5);
        QTest::newRow("line break in an entity's unclosed tag")
            << QByteArray("<!DOCTYPE svg [<!ENTITY r '<rect\n'>]><svg>&r;</svg>") << int(Status::Unreadable)
            << qint64(-2);
    }
    void counts()
    {
        QFETCH(QByteArray, svg);
        QFETCH(int, status);
        QFETCH(qint64, elements);
        const SvgDrawnCount c = glim_image::svg::countDrawnElements(svg, kMaxSvgElements);
        QCOMPARE(int(c.status), status);
        QVERIFY(c.elements <= kMaxSvgElements + 1);
        if (elements >= 0)
            QCOMPARE(c.elements, elements);
        if (elements == -1)
            QCOMPARE(c.elements, kMaxSvgElements + 1);
    }

    void styleSheetSubjects_data()
    {
        QTest::addColumn<QString>("selectors");
        QTest::addColumn<QStringList>("subjects"); // type#id.class... of each
        QTest::newRow("class") << ".st0" << QStringList{".st0"};
        QTest::newRow("list") << "rect.a, #b , g > path" << QStringList{"rect.a", "#b", "path"};
        QTest::newRow("attributes and pseudo-classes narrow only") << "svg g:not(.x) [fill]:hover" << QStringList{""};
        QTest::newRow("namespace and universal") << "svg|circle, *.c" << QStringList{"circle", ".c"};
    }
    void styleSheetSubjects()
    {
        QFETCH(QString, selectors);
        QFETCH(QStringList, subjects);
        QStringList seen;
        glim_image::svg::forEachSubject(selectors, [&](const glim_image::svg::StyleSubject& s) {
            QString text = s.type;
            if (!s.id.isEmpty())
                text += QLatin1Char('#') + s.id;
            for (const QString& c : s.classes)
                text += QLatin1Char('.') + c;
            seen << text;
        });
        QCOMPARE(seen, subjects);
    }

    void otherFiles_data()
    {
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("a use of another file's nested uses") << "<use xlink:href='uses.svg#l7'/>" << false;
        QTest::newRow("another file's few uses") << "<use xlink:href='few.svg#l2'/>" << true;
        QTest::newRow("another file shown as a picture") << "<image width='9' height='9' href='uses.svg'/>" << false;
        QTest::newRow("an included file")
            << "<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' href='uses.svg'/>" << false;
        QTest::newRow("a style sheet from another file") << "<?xml-stylesheet type='text/css' href='fill.css'?>" +
                                                                QString::fromLatin1(kPattern + rects(1000, "class='a'"))
                                                         << false;
        // librsvg reads only beside the drawing and below its folder.
        QTest::newRow("a file outside the folder") << "<use xlink:href='../uses.svg#l7'/>" << true;
        QTest::newRow("a link out of the folder") << "<use xlink:href='link.svg#l7'/>" << true;
    }
    void otherFiles()
    {
        // A drawing draws what the files it names hold too: they are counted with it, under the same bound.
        QFETCH(QString, drawing);
        QFETCH(bool, parsed);
        const QString folder = m_dir.filePath("drawings");
        QDir().mkpath(folder);
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(folder + "/uses.svg", nestedUses(7, 7));
        write(folder + "/few.svg", nestedUses(2, 3));
        write(folder + "/fill.css", ".a { fill: url(#p) }");
        write(m_dir.filePath("uses.svg"), nestedUses(7, 7));
        QFile::remove(folder + "/link.svg");
        QVERIFY(QFile::link(m_dir.filePath("uses.svg"), folder + "/link.svg"));
        QByteArray svg = kSvgHead + drawing.toUtf8() + "</svg>";
        if (drawing.startsWith("<?xml"))
            svg = drawing.section('>', 0, 0).toUtf8() + ">" + kSvgHead + drawing.section('>', 1).toUtf8() + "</svg>";
        SvgOptionsPtr options = createSvgOptions();
        setSvgResourcesDir(options.get(), folder);
        SvgDocumentPtr doc = createSvgDocument();
        QCOMPARE(parseSvgData(doc.get(), svg, options.get()), parsed);
        if (!parsed)
            QCOMPARE(doc->error, svgElementsErrorText());
        // Without a folder the drawing reads no other file.
        SvgDocumentPtr alone = createSvgDocument();
        parseSvgData(alone.get(), svg, nullptr);
        QVERIFY(alone->error != svgElementsErrorText());
    }

    void referencesToPipes_data()
    {
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<QString>("named"); // the file the reason names; empty: the drawing parses
        QTest::addColumn<QString>("kind");
        QTest::newRow("a picture") << "<image width='9' height='9' href='p.png'/>"
                                   << "p.png"
                                   << "a pipe";
        QTest::newRow("an included file")
            << "<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' parse='text' href='p.css'/>"
            << "p.css"
            << "a pipe";
        QTest::newRow("a style sheet") << "<?xml-stylesheet type='text/css' href='p.css'?>"
                                       << "p.css"
                                       << "a pipe";
        // Only the pseudo-attribute named href is the address.
        QTest::newRow("a style sheet after an attribute ending in href")
            << "<?xml-stylesheet xhref='none.css' type='text/css' href='p.css'?>"
            << "p.css"
            << "a pipe";
        QTest::newRow("an imported style sheet") << "<style>@import url(p.css);</style>"
                                                 << "p.css"
                                                 << "a pipe";
        QTest::newRow("a use of another drawing") << "<use xlink:href='p.svg#a'/>"
                                                  << "p.svg"
                                                  << "a pipe";
        QTest::newRow("a fill from another drawing") << "<rect width='9' height='9' fill='url(p.svg#g)'/>"
                                                     << "p.svg"
                                                     << "a pipe";
        // librsvg reads a reference as a web address: the file checked is the one it would open.
        QTest::newRow("a backslash for a slash") << "<image width='9' height='9' href='sub\\q.png'/>"
                                                 << "q.png"
                                                 << "a pipe";
        QTest::newRow("a line break dropped") << "<image width='9' height='9' href=' p.p&#10;ng'/>"
                                              << "p.png"
                                              << "a pipe";
        QTest::newRow("a pipe behind a link") << "<image width='9' height='9' href='link.png'/>"
                                              << "p.png"
                                              << "a pipe";
        QTest::newRow("a socket") << "<image width='9' height='9' href='s.png'/>"
                                  << "s.png"
                                  << "a socket";
        QTest::newRow("a folder reads as nothing") << "<image width='9' height='9' href='sub'/>"
                                                   << ""
                                                   << "";
        QTest::newRow("a plain file") << "<use xlink:href='few.svg#l2'/>"
                                      << ""
                                      << "";
    }
    void referencesToPipes()
    {
        // The renderer would wait in open() for a writer that never comes: a drawing that names anything but a
        // regular file is refused, and the check itself opens nothing that could hold it.
        QFETCH(QString, drawing);
        QFETCH(QString, named);
        QFETCH(QString, kind);
        const QString folder = m_dir.filePath("pipes");
        QDir().mkpath(folder + "/sub");
        for (const char* pipe : {"p.png", "p.css", "p.svg", "sub/q.png"}) {
            const QByteArray path = QFile::encodeName(folder + "/" + pipe);
            QVERIFY(QFileInfo::exists(folder + "/" + pipe) || ::mkfifo(path.constData(), 0600) == 0);
        }
        // A plain file whose name holds the backslash, which a reader of paths would take.
        QVERIFY(!glimtest::writeTestFile(folder + "/sub\\q.png", "\x89PNG\r\n\x1a\n").isEmpty());
        QFile::remove(folder + "/link.png");
        QVERIFY(QFile::link(folder + "/p.png", folder + "/link.png"));
        QFile::remove(folder + "/s.png");
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        const auto closeSocket = qScopeGuard([socket] { ::close(socket); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(folder + "/s.png");
        QVERIFY(socketPath.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QVERIFY(!glimtest::writeTestFile(folder + "/few.svg", nestedUses(2, 3)).isEmpty());
        QByteArray svg = kSvgHead + drawing.toUtf8() + "</svg>";
        if (drawing.startsWith("<?xml"))
            svg = drawing.section('>', 0, 0).toUtf8() + ">" + kSvgHead + "</svg>";
        SvgOptionsPtr options = createSvgOptions();
        setSvgResourcesDir(options.get(), folder);
        SvgDocumentPtr doc = createSvgDocument();
        QCOMPARE(parseSvgData(doc.get(), svg, options.get()), named.isEmpty());
        if (named.isEmpty())
            return;
        QCOMPARE(doc->error, svgNotRegularErrorText(named, kind));
        QVERIFY(doc->refused);
        QVERIFY2(doc->error.contains(QStringLiteral("\"%1\", which is %2").arg(named, kind)), qPrintable(doc->error));
    }

    void compressedPartsInflateWithinOneBound_data()
    {
        // The drawing and the compressed drawings it holds or names, and whether all they inflate to passes.
        QTest::addColumn<QByteArray>("drawing"); // %w: an embedded drawing past the bound, %h and %g: two of a
                                                 // little more than half of it; whole.svgz and half.svgz: files
        QTest::addColumn<bool>("compressed");    // the drawing itself, its own text as large as half.svgz's
        QTest::addColumn<bool>("parsed");
        QTest::newRow("a compressed drawing") << QByteArray("<rect width='9' height='9'/>") << true << true;
        QTest::newRow("one embedded within the bound") << QByteArray("<use href='%h#a'/>") << false << true;
        QTest::newRow("one embedded past it") << QByteArray("<use href='%w#a'/>") << false << false;
        QTest::newRow("two embedded past it in all")
            << QByteArray("<use href='%h#a'/><use href='%g#a'/>") << false << false;
        QTest::newRow("another file past it") << QByteArray("<use href='whole.svgz#a'/>") << false << false;
        QTest::newRow("the drawing and another file past it in all")
            << QByteArray("<use href='half.svgz#a'/>") << true << false;
        QTest::newRow("the drawing and an embedded one past it in all")
            << QByteArray("<use href='%h#a'/>") << true << false;
    }
    void compressedPartsInflateWithinOneBound()
    {
        // A few hundred kilobytes inflate to more than the check and the renderer may hold: past the bound in all,
        // the drawing is refused with a reason of its own before anything parses it.
        QFETCH(QByteArray, drawing);
        QFETCH(bool, compressed);
        QFETCH(bool, parsed);
        const int half = int(glim_image::svg::kMaxSvgInflatedBytes / (1 << 20) / 2) + 1;
        const QByteArray mebibyte(1 << 20, ' ');
        // A compressed drawing of a group `a` after a comment of that many MiB; `tag` makes it a drawing of its own.
        const auto inner = [&](int mebibytes, const QByteArray& tag) {
            return hostilesvg::gzipPieces({{kSvgHead + "<g id='a'><!--" + tag, 1},
                                           {mebibyte, mebibytes},
                                           {"--><rect width='9' height='9'/></g></svg>", 1}});
        };
        // Made once for all rows.
        static const QByteArray whole = inner(2 * half, "w");
        static const QByteArray halves[2] = {inner(half, "h"), inner(half, "g")};
        const auto embedded = [](const QByteArray& compressedDrawing) {
            return "data:image/svg+xml;base64," + compressedDrawing.toBase64();
        };
        const QString folder = m_dir.filePath("compressed");
        QDir().mkpath(folder);
        QVERIFY(!glimtest::writeTestFile(folder + "/whole.svgz", whole).isEmpty());
        QVERIFY(!glimtest::writeTestFile(folder + "/half.svgz", halves[0]).isEmpty());
        drawing.replace("%w", embedded(whole)).replace("%h", embedded(halves[0])).replace("%g", embedded(halves[1]));
        const QByteArray svg =
            compressed
                ? hostilesvg::gzipPieces({{kSvgHead + "<!--", 1}, {mebibyte, half}, {"-->" + drawing + "</svg>", 1}})
                : kSvgHead + drawing + "</svg>";
        SvgOptionsPtr options = createSvgOptions();
        setSvgResourcesDir(options.get(), folder);
        SvgDocumentPtr doc = createSvgDocument();
        QCOMPARE(parseSvgData(doc.get(), svg, options.get()), parsed);
        if (!parsed) {
            QCOMPARE(doc->error, svgInflatedErrorText());
            QVERIFY(doc->refused);
        }
    }

    void drawingsWithAFewUsesShow()
    {
        // Real drawings with references parse as before: a fixture, and a system icon with uses and gradients.
        SvgOptionsPtr options = createSvgOptions();
        SvgDocumentPtr doc = createSvgDocument();
        QVERIFY(parseSvgData(doc.get(), nestedUses(3, 4), options.get()));
        QCOMPARE(svgDocumentSize(doc.get()), QSize(100, 100));
        QCOMPARE(glim_image::svg::countDrawnElements(nestedUses(3, 4), kMaxSvgElements).status, Status::Within);
        const QString icon = QStringLiteral("/usr/share/icons/hicolor/scalable/apps/org.gnome.Nautilus.svg");
        if (!QFile::exists(icon))
            QSKIP("no system icon with uses here");
        QVERIFY(parseSvgFile(doc.get(), icon, options.get()));
        QVERIFY(!svgDocumentSize(doc.get()).isEmpty());
    }
};

GLIM_TEST_CLASS(SvgDrawnCountTest)
#include "tst_svgdrawncount.moc"
