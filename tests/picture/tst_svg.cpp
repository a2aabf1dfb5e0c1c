// The SVG document layer and the picture backgrounds.

#include "support/testsupport.h"
#include "viewers/picture/picturebackground.h"
#include "viewers/picture/svg/svgdocument.h"

#include <QPainter>
#include <QtTest>

class SvgTest : public QObject {
    Q_OBJECT
private slots:
    void errorTexts()
    {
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
        QVERIFY(!svgDocumentSizeF(doc.get()).isValid());
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20.4' height='9.6'>"
                               "<rect width='10' height='10' fill='#ff0000'/></svg>";
        QVERIFY(parseSvgData(doc.get(), svg, options.get()));
        QVERIFY(doc->error.isEmpty());
        QCOMPARE(svgDocumentSizeF(doc.get()), QSizeF(20, 10));
        QCOMPARE(svgDocumentSize(doc.get()), QSize(20, 10));
        const QImage img = renderSvgDocument(doc.get(), QSize(20, 10));
        QCOMPARE(img.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(img.pixel(2, 2), qRgb(255, 0, 0));
        QCOMPARE(qAlpha(img.pixel(18, 2)), 0);

        QVERIFY(!parseSvgData(doc.get(), "<svg", options.get()));
        QCOMPARE(doc->error, svgErrorText(6));
        QVERIFY(!doc->tree);
        QVERIFY(!svgDocumentSizeF(doc.get()).isValid());
        QVERIFY(!parseSvgFile(doc.get(), "/nonexistent/x.svg", options.get()));
        QCOMPARE(doc->error, svgErrorText(2));
        doc->reset();
        QVERIFY(doc->error.isEmpty());
    }
    void backgrounds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRgb>("expected");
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
        img.fill(qRgba(1, 2, 3, 255));
        QPainter p(&img);
        paintPictureBackground(&p, kind, QRect(0, 0, 8, 8));
        p.end();
        QCOMPARE(img.pixel(4, 4), expected);
    }
    void checkerboard()
    {
        const QPixmap tile = checkerTilePixmap(1.0);
        QCOMPARE(tile.size(), QSize(16, 16));
        QCOMPARE(checkerTilePixmap(0.1).size(), QSize(4, 4));
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintPictureBackground(&p, 7, img.rect()); // unknown kinds paint the checkerboard
        p.end();
        QVERIFY(qAlpha(img.pixel(1, 1)) > qAlpha(img.pixel(9, 1)));
        QCOMPARE(img.pixel(1, 1), img.pixel(9, 9));
    }
};

GLIM_TEST_CLASS(SvgTest)
#include "tst_svg.moc"
