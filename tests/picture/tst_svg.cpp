// The SVG document layer and the picture backgrounds.

#include "support/testsupport.h"
#include "viewers/picture/picturebackground.h"
#include "viewers/picture/svg/svgdocument.h"

#include <QPainter>
#include <QtTest>

#include <zlib.h>

namespace {

// Feeds SVG text, plain or gzipped, to the document layer and checks its verdict, error text, size
// and pixels, then checks the painted picture backgrounds. The parsing tests follow one path:
// create options and a document, call parseSvgData, then read the size on success or the error on
// refusal. Oversized input is built in memory by repeating a short piece, and gzip() packs it so
// that the same bounds are tried on compressed data. An empty result from gzip() means that
// compression failed.
QByteArray gzip(const QByteArray& data)
{
    // Zeroing the struct leaves the allocator fields null, which makes zlib use its own allocation
    // functions.
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound needs the initialised stream and gives the worst-case size, so the single
    // deflate call below can finish without more room.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    // The cast only satisfies zlib's non-const field; deflate does not write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    // Cut the buffer down to the bytes written. Anything but Z_STREAM_END means an incomplete
    // stream, which is dropped whole.
    out.resize(r == Z_STREAM_END ? qsizetype(z.total_out) : 0);
    deflateEnd(&z);
    return out;
}

} // namespace

// The class has no members: each test makes its own options and documents, so no state passes from
// one to the next.
class SvgTest : public QObject {
    Q_OBJECT
private slots:
    void errorTexts()
    {
        // Codes without a text, 0 and 7 here, give an empty string.
        QVERIFY(svgErrorText(0).isEmpty());
        QVERIFY(svgErrorText(7).isEmpty());
        QCOMPARE(svgErrorText(2), QStringLiteral("Failed to read the file."));
        QCOMPARE(svgErrorText(6), QStringLiteral("Failed to parse an SVG data."));
    }
    void parseSizeRender()
    {
        SvgOptionsPtr options = createSvgOptions();
        QVERIFY(!options->languages.isEmpty());
        SvgDocumentPtr doc = createSvgDocument();
        // A document that has parsed nothing reports an invalid size, not an empty drawing.
        QVERIFY(!svgDocumentSizeF(doc.get()).isValid());
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20.4' height='9.6'>"
                               "<rect width='10' height='10' fill='#ff0000'/></svg>";
        QVERIFY(parseSvgData(doc.get(), svg, options.get()));
        QVERIFY(doc->error.isEmpty());
        // Even the floating-point size is in whole pixels: 20.4 rounds down to 20 and 9.6 up to
        // 10.
        QCOMPARE(svgDocumentSizeF(doc.get()), QSizeF(20, 10));
        QCOMPARE(svgDocumentSize(doc.get()), QSize(20, 10));
        const QImage img = renderSvgDocument(doc.get(), QSize(20, 10));
        QCOMPARE(img.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(img.pixel(2, 2), qRgb(255, 0, 0));
        // The rectangle covers only the left 10 of 20 columns, so column 18 shows that the
        // renderer leaves undrawn parts transparent.
        QCOMPARE(qAlpha(img.pixel(18, 2)), 0);

        // The document that just parsed well is reused on purpose: a failed parse must drop the
        // old tree and size, and each failure must replace the error of the one before.
        QVERIFY(!parseSvgData(doc.get(), "<svg", options.get()));
        QCOMPARE(doc->error, svgErrorText(6));
        QVERIFY(!doc->tree);
        QVERIFY(!svgDocumentSizeF(doc.get()).isValid());
        QVERIFY(!parseSvgFile(doc.get(), "/nonexistent/x.svg", options.get()));
        QCOMPARE(doc->error, svgErrorText(2));
        doc->reset();
        QVERIFY(doc->error.isEmpty());
    }
    void entitiesThatStandForTooMuch_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<bool>("parsed");
        // Each use stands for 4,000 bytes, so 2 uses expand to 8,000 and 300 to 1,200,000,
        // although the text itself stays near 5 KB.
        const auto drawing = [](int uses) {
            return "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY w '" + QByteArray(4000, 'w') +
                   "'>]><svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><text>" +
                   QByteArray("&w;").repeated(uses) + "</text></svg>";
        };
        QTest::newRow("a few uses") << drawing(2) << false << true;
        QTest::newRow("a few uses, compressed") << drawing(2) << true << true;
        QTest::newRow("a megabyte of uses") << drawing(300) << false << false;
        QTest::newRow("a megabyte of uses, compressed") << drawing(300) << true << false;
        // Past the first 64 KB of inflated text the declarations are read from the whole of it.
        QByteArray late = drawing(300);
        // The comment goes in after the document type, as "<svg" first occurs at the root element.
        // Its 70,000 spaces push every use beyond the first 65,536 bytes, while the declaration
        // stays within them.
        late.insert(late.indexOf("<svg"), "<!--" + QByteArray(70000, ' ') + "-->");
        QTest::newRow("uses past the first 64 KB, compressed") << late << true << false;
    }
    void entitiesThatStandForTooMuch()
    {
        // librsvg expands every use of a declared entity: a drawing whose entities stand for too much text is not
        // given to it, compressed or not.
        QFETCH(QByteArray, svg);
        QFETCH(bool, compressed);
        QFETCH(bool, parsed);
        const QByteArray data = compressed ? gzip(svg) : svg;
        SvgOptionsPtr options = createSvgOptions();
        SvgDocumentPtr doc = createSvgDocument();
        // The verdict is compared with the row's, so a drawing refused by mistake fails here as
        // surely as one let through.
        QCOMPARE(parseSvgData(doc.get(), data, options.get()), parsed);
        if (parsed)
            QCOMPARE(svgDocumentSize(doc.get()), QSize(20, 10));
        else
            QCOMPARE(doc->error, QStringLiteral("The drawing declares entities that stand for too much text."));
    }
    void drawingsOfTooManyElements_data()
    {
        QTest::addColumn<int>("circles");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("many, still fine") << 90000 << false << true;
        // The column counts the root element too: 100,001 is the svg and 100,000 circles, one
        // element more than the bound allows.
        QTest::newRow("past the bound") << 100001 << false << false;
        QTest::newRow("past the bound, compressed") << 100001 << true << false;
        QTest::newRow("a million") << 1000000 << false << false;
    }
    void drawingsOfTooManyElements()
    {
        // A million circles took the renderer 1.8 GB and its paints seconds on the user-interface thread: a drawing
        // of more elements than the bound is refused before the renderer sees it, with the reason.
        QFETCH(int, circles);
        QFETCH(bool, compressed);
        QFETCH(bool, parsed);
        // One circle fewer is written because the svg element is itself counted.
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>" +
                               QByteArray("<circle cx='5' cy='5' r='1'/>").repeated(circles - 1) + "</svg>";
        SvgOptionsPtr options = createSvgOptions();
        SvgDocumentPtr doc = createSvgDocument();
        QCOMPARE(parseSvgData(doc.get(), compressed ? gzip(svg) : svg, options.get()), parsed);
        if (parsed) {
            QCOMPARE(svgDocumentSize(doc.get()), QSize(20, 10));
        } else {
            QCOMPARE(doc->error, QStringLiteral("The drawing has more than 100,000 elements, too many to show."));
            // A refusal leaves no tree behind, so nothing can be rendered from the document.
            QVERIFY(!doc->tree);
        }
    }

    void backgrounds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRgb>("expected");
        // Kind 0 paints nothing, so the colour the image was filled with must survive.
        QTest::newRow("none") << 0 << qRgba(1, 2, 3, 255);
        QTest::newRow("black") << 2 << qRgb(0, 0, 0);
        QTest::newRow("grey") << 3 << qRgb(128, 128, 128);
        QTest::newRow("white") << 4 << qRgb(255, 255, 255);
    }
    void backgrounds()
    {
        QFETCH(int, kind);
        QFETCH(QRgb, expected);
        QImage img(8, 8, QImage::Format_ARGB32);
        // The fill differs from every painted background, so a kind that fails to paint cannot
        // pass by chance.
        img.fill(qRgba(1, 2, 3, 255));
        QPainter p(&img);
        paintPictureBackground(&p, kind, QRect(0, 0, 8, 8));
        // Painting ends before the pixels are read.
        p.end();
        QCOMPARE(img.pixel(4, 4), expected);
    }
    void checkerboard()
    {
        const QPixmap tile = checkerTilePixmap(1.0);
        QCOMPARE(tile.size(), QSize(16, 16));
        // A tenth of 16 would be 1.6 pixels; the expected 4 shows that the tile does not shrink in
        // proportion without limit.
        QCOMPARE(checkerTilePixmap(0.1).size(), QSize(4, 4));
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        // On a transparent image the alpha read back comes from the checkerboard alone.
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintPictureBackground(&p, 7, img.rect()); // unknown kinds paint the checkerboard
        p.end();
        // The squares are 8 pixels wide: x 1 and x 9 lie in neighbouring ones and differ in
        // opacity, while (1, 1) and (9, 9) are diagonal and match.
        QVERIFY(qAlpha(img.pixel(1, 1)) > qAlpha(img.pixel(9, 1)));
        QCOMPARE(img.pixel(1, 1), img.pixel(9, 9));
    }
};

GLIM_TEST_CLASS(SvgTest)
#include "tst_svg.moc"
