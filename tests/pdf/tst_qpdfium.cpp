// The document wrapper: load status codes, page sizes, document information, rendering at the exact size, links,
// search, outline, annotated pages and stop requests.

#include "viewers/pdf/pdfium/qpdfium.h"

#include "pdf/pdffixtures.h"
#include "pdf/pdftestdocs.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStandardItem>
#include <QTest>
#include <QThread>

namespace {

// Renders on a thread of its own that has been asked to stop before the call.
QImage renderOnStoppedThread(QPdfium& pdf)
{
    // The start image is 1 x 1 and so not null. A null result can therefore only come from page()
    // itself, not from a lambda that did not run.
    QImage result(1, 1, QImage::Format_ARGB32);
    QThread* thread = QThread::create([&] {
        // Starting a thread clears its stop request, so the request is made after the start.
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::yieldCurrentThread();
        // This line is reached only once the thread sees its own stop request, so page() starts
        // with the request already set.
        result = pdf.page(0, QSize(100, 100), false, 0);
    });
    thread->start();
    thread->requestInterruption();
    // The lambda holds pdf and result by reference, so the thread has to end before this function
    // returns. Deleting a QThread that still runs would also abort the program.
    thread->wait();
    delete thread;
    return result;
}

// Gives the percentage of pixels in the area whose grey value is below 64, cut down to a whole
// number. The area has to lie inside the image and must not be empty, because its size is the
// divisor. The cut makes the two extremes unequal: 100 demands that every pixel is dark, while 0
// still allows a few. In a 20 x 180 area, 35 dark pixels give 3500 / 3600 = 0 and 36 give 1.
int darkShare(const QImage& image, const QRect& area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
    return dark * 100 / (area.width() * area.height());
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the ending _data. The
// tests build their own QPdfium objects, so no loaded document carries over from one to the next;
// what they share is the folder of test files.
class TestQPdfium : public QObject {
    Q_OBJECT
private slots:
    void loadStatus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("password");
        // The status is kept as a plain number and compared through int(), so the rows pin the
        // numeric values of QPdfium::Status as well as the choice between them.
        QTest::addColumn<int>("status");
        QTest::newRow("missing file") << pdftest::docDir() + QStringLiteral("/missing.pdf") << QString() << 1;
        QTest::newRow("folder") << pdftest::docDir() << QString() << 1;
        QTest::newRow("empty file") << pdftest::doc(QStringLiteral("empty")) << QString() << 2;
        QTest::newRow("not a pdf") << pdftest::doc(QStringLiteral("garbage")) << QString() << 2;
        QTest::newRow("no pages") << pdftest::doc(QStringLiteral("nopages")) << QString() << 6;
        // The library tells an unknown security handler apart from a wrong password only in its own log.
        QTest::newRow("unknown security handler")
            << pdftest::doc(QStringLiteral("unsupported-security")) << QString() << 3;
        // A password given for a file that needs none must not keep it from loading.
        QTest::newRow("plain") << pdftest::doc(QStringLiteral("outline")) << QStringLiteral("ignored") << 0;
        // encrypted() gives an empty path when the file could not be made, for instance without
        // qpdf. The rows that need it are then left out, and the rest of the table still runs.
        const QString aes = pdftest::encrypted(QStringLiteral("geheim"), 256);
        if (!aes.isEmpty()) {
            QTest::newRow("aes-256 without password") << aes << QString() << 3;
            QTest::newRow("aes-256 wrong password") << aes << QStringLiteral("falsch") << 3;
            QTest::newRow("aes-256 right password") << aes << QStringLiteral("geheim") << 0;
            QTest::newRow("aes-256 owner password") << aes << QStringLiteral("owner-secret") << 0;
        }
        // The same password is tried against two kinds of encryption that expect different bytes
        // for it: "ä" is C3 A4 in UTF-8 but E4 in Latin-1. The caller passes the same QString in
        // both cases, so finding the right encoding is the job of the layers below.
        const QString umlautUtf8 = pdftest::encrypted(QStringLiteral("pässwörd"), 256);
        if (!umlautUtf8.isEmpty())
            QTest::newRow("non-ASCII password, UTF-8 handler") << umlautUtf8 << QStringLiteral("pässwörd") << 0;
        const QString umlautLatin1 = pdftest::encrypted(QStringLiteral("pässwörd"), 128);
        if (!umlautLatin1.isEmpty())
            QTest::newRow("non-ASCII password, Latin-1 handler") << umlautLatin1 << QStringLiteral("pässwörd") << 0;
    }

    void loadStatus()
    {
        QFETCH(QString, path);
        QFETCH(QString, password);
        QFETCH(int, status);
        QPdfium pdf(QLatin1String("[test]"));
        // The tests call prepare() before the first loadFile(). It opens no document by itself, so
        // the status is still NotLoaded afterwards.
        pdf.prepare();
        QCOMPARE(pdf.status(), QPdfium::NotLoaded);
        QCOMPARE(int(pdf.loadFile(path, password)), status);
        QCOMPARE(pdf.isLoaded(), status == 0);
        // Each row that expects success has to name a document of three pages, so a new row with
        // another page count would fail here. After a failed load, page() must answer with a null
        // image.
        if (status == 0)
            QCOMPARE(pdf.pageCount(), 3);
        else
            QVERIFY(pdf.page(0, QSize(10, 10), false, 0).isNull());
    }

    // Takes one object through success, password failure, success and file failure. A failed load
    // has to drop the document that was open before; otherwise the 40 pages of the first file
    // would still be served after the password was refused.
    void reloadSameObject()
    {
        const QString enc = pdftest::encrypted(QStringLiteral("geheim"), 256);
        if (enc.isEmpty())
            QSKIP("qpdf is not installed");
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("pages40")), QString()), QPdfium::Success);
        QCOMPARE(pdf.pageCount(), 40);
        QCOMPARE(pdf.loadFile(enc, QString()), QPdfium::PasswordError);
        QVERIFY(!pdf.isLoaded());
        QCOMPARE(pdf.loadFile(enc, QStringLiteral("geheim")), QPdfium::Success);
        QCOMPARE(pdf.pageCount(), 3);
        QCOMPARE(pdf.loadFile(pdftest::docDir() + QStringLiteral("/gone.pdf"), QString()), QPdfium::FileError);
        QVERIFY(!pdf.isLoaded());
        // With no document loaded, asking for links gives an empty list.
        QVERIFY(pdf.linksForPage(0).isEmpty());
    }

    void pageSizes()
    {
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("sizes")), QString()), QPdfium::Success);
        // The first page is turned a quarter by its /Rotate entry.
        QCOMPARE(pdf.pageSizeAll(), (QList<QSize>{QSize(792, 612), QSize(595, 842)}));
        QCOMPARE(pdf.pageSize(1), QSize(595, 842));
        // Page numbers start at zero and the document has two pages, so 2 is the first number past
        // the end. Both out-of-range numbers give an invalid size instead of that of a
        // neighbouring page.
        QVERIFY(!pdf.pageSize(2).isValid());
        QVERIFY(!pdf.pageSize(-1).isValid());
    }

    void metaDataRows()
    {
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QVERIFY(pdf.metaData().isEmpty());
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("sizes")), QString()), QPdfium::Success);
        const QList<QStringList> rows = pdf.metaData();
        // The expected dates go through the same system locale and long format as the rows, so the
        // test does not depend on the language of the machine. Each keeps the offset written in
        // the document: 12:00 at +01:00 is not turned into 11:00 UTC.
        const QDateTime created = QDateTime::fromString(QStringLiteral("2023-12-01T12:00:00+01:00"), Qt::ISODate);
        const QDateTime modified = QDateTime::fromString(QStringLiteral("2024-01-02T03:04:05Z"), Qt::ISODate);
        const QList<QStringList> expected{
            {QStringLiteral("Title"), QStringLiteral("Only a title")},
            {QStringLiteral("Keywords"), QStringLiteral("not a date")},
            {QStringLiteral("CreationDate"), QLocale::system().toString(created, QLocale::LongFormat)},
            {QStringLiteral("ModDate"), QLocale::system().toString(modified, QLocale::LongFormat)},
            {QStringLiteral("File Version"), QStringLiteral("1.7")},
        };
        // The whole lists are compared, so the order of the rows counts, and a row for an entry
        // the document lacks would fail the test.
        QCOMPARE(rows, expected);
    }

    void renderExactSizeAndRotation_data()
    {
        QTest::addColumn<int>("quarters");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("blackArea");
        QTest::addColumn<QRect>("whiteArea");
        // The page is 200 x 100 points, its left half black.
        QTest::newRow("upright") << 0 << QSize(400, 200) << QRect(10, 10, 180, 180) << QRect(210, 10, 20, 180);
        // The requested size wins over the shape of the page: 200 x 100 points are squeezed into
        // 100 x 300 pixels. The edge between black and white then falls at x = 50, between the
        // black area, which ends at 44, and the white one, which starts at 52.
        QTest::newRow("stretched") << 0 << QSize(100, 300) << QRect(5, 10, 40, 280) << QRect(52, 10, 4, 280);
        // The turn is clockwise, so the black left half ends up on top. The size is that of the
        // finished, turned image, which is why width and height are swapped here and in the
        // three-quarter row. The areas stay 10 pixels away from the edge at y = 200, so blended
        // pixels there do not count.
        QTest::newRow("quarter turn") << 1 << QSize(200, 400) << QRect(10, 10, 180, 180) << QRect(10, 210, 180, 20);
        QTest::newRow("half turn") << 2 << QSize(400, 200) << QRect(210, 10, 180, 180) << QRect(10, 10, 20, 180);
        // Three clockwise quarters bring the left half to the bottom, the mirror case of the
        // single quarter. Mixing up the direction of the turn would swap the results of these two
        // rows.
        QTest::newRow("three quarters") << 3 << QSize(200, 400) << QRect(10, 210, 180, 180) << QRect(10, 10, 180, 20);
    }

    void renderExactSizeAndRotation()
    {
        QFETCH(int, quarters);
        QFETCH(QSize, size);
        QFETCH(QRect, blackArea);
        QFETCH(QRect, whiteArea);
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("halves")), QString()), QPdfium::Success);
        const QImage image = pdf.page(0, size, false, quarters);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QCOMPARE(darkShare(image, blackArea), 100);
        QCOMPARE(darkShare(image, whiteArea), 0);
        // A dark share of 0 would also accept a grey background, so one pixel has to be pure
        // white. QColor built from a QRgb ignores alpha, which means that only the colour is
        // checked here.
        QCOMPARE(QColor(image.pixel(whiteArea.center())), QColor(Qt::white));
    }

    void annotationsDrawnOnlyWhenAsked()
    {
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("halves")), QString()), QPdfium::Success);
        // The red square annotation covers the middle of the right half.
        const QPoint inside(300, 100);
        // The third argument of page() switches the annotations on. At twice the page's size,
        // pixel (300, 100) is the page point (150, 50), the centre of the right half.
        const QColor with = pdf.page(0, QSize(400, 200), true, 0).pixelColor(inside);
        const QColor without = pdf.page(0, QSize(400, 200), false, 0).pixelColor(inside);
        // The limits leave room for small colour differences in rendering; they only have to tell
        // red from the white page.
        QVERIFY2(with.red() > 200 && with.green() < 60, qPrintable(with.name()));
        QCOMPARE(without, QColor(Qt::white));
    }

    // Each refusal shows as a null image, so callers have one thing to test. The cases are no
    // document, a page past the end of a one-page file, an empty size, a size far too large and a
    // thread asked to stop.
    void renderRefusals()
    {
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QVERIFY(pdf.page(0, QSize(10, 10), false, 0).isNull());
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("halves")), QString()), QPdfium::Success);
        QVERIFY(pdf.page(1, QSize(10, 10), false, 0).isNull());
        QVERIFY(pdf.page(0, QSize(0, 10), false, 0).isNull());
        // This would be 10,000,000,000 pixels, about 40 GB at four bytes each, so it has to be
        // turned down before any such buffer is requested.
        QVERIFY(pdf.page(0, QSize(100000, 100000), false, 0).isNull());
        QVERIFY(renderOnStoppedThread(pdf).isNull());
        // A normal request still works after the refusals. The stop request belonged to the
        // finished thread and leaves no mark on the document object.
        QVERIFY(!pdf.page(0, QSize(10, 10), false, 0).isNull());
    }

    // Two limits apply together: no side above 16384 and no more than maxPixels in total. The size
    // is scaled down evenly until both hold.
    void renderBound_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<QSize>("bounded");
        const qint64 any = kMaxPageRenderPixels;
        QTest::newRow("within") << QSize(16384, 16384) << any << QSize(16384, 16384);
        // The factor is 16384 / 40000 = 0.4096, so the height becomes 40.96 and is cut to 40.
        // Rounding up could push a result back over the limit.
        QTest::newRow("one side too long") << QSize(40000, 100) << any << QSize(16384, 40);
        QTest::newRow("both sides too long") << QSize(19200, 19200) << any << QSize(16384, 16384);
        // 12000 x 12000 is 144,000,000 pixels, while the limit of 2^26 is 67,108,864, the square
        // of 8192. Neither side is too long here, so the pixel count alone causes the shrinking.
        QTest::newRow("too many pixels") << QSize(12000, 12000) << (qint64(1) << 26) << QSize(8192, 8192);
        // Both limits are exceeded, and fixing the side alone is not enough: 16384 x 5461 is still
        // about 89 million pixels. At a ratio of 3 to 1, the limit of 2^26 allows 14188 x 4729, or
        // 67,095,052 pixels.
        QTest::newRow("the shape kept") << QSize(30000, 10000) << (qint64(1) << 26) << QSize(14188, 4729);
        // An empty size comes back unchanged and is not raised to one pixel; it is for page() to
        // refuse it.
        QTest::newRow("empty left alone") << QSize(0, 50) << any << QSize(0, 50);
    }
    void renderBound()
    {
        QFETCH(QSize, size);
        QFETCH(qint64, maxPixels);
        QFETCH(QSize, bounded);
        const QSize got = boundedPageRenderSize(size, maxPixels);
        QCOMPARE(got, bounded);
        QVERIFY(qint64(got.width()) * got.height() <=
                std::max<qint64>(maxPixels, qint64(size.width()) * size.height()));
        // What the bound gives is a size the renderer takes.
        if (!got.isEmpty())
            QCOMPARE(boundedPageRenderSize(got, maxPixels), got);
    }

    void links()
    {
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("links")), QString()), QPdfium::Success);
        const QList<glim_pdf::PdfLink> links = pdf.linksForPage(0);
        QCOMPARE(links.size(), 4);
        // Returns the first link of a kind, or a default-built one if there is none, so a missing
        // kind shows up in the comparisons below. Four links in total and four kinds looked up
        // mean one link for each kind.
        auto find = [&](int kind) {
            for (const auto& l : links)
                if (l.kind == kind)
                    return l;
            return glim_pdf::PdfLink();
        };
        const glim_pdf::PdfLink uri = find(1);
        QCOMPARE(uri.url, QStringLiteral("https://example.org/a?b=1"));
        QCOMPARE(uri.rect, QRectF(72, 72, 72, 20));
        // A link to an address has no target page and reports -1. A jump inside the document
        // carries the zero-based number of its target, as in the next case.
        QCOMPARE(uri.page, -1);
        const glim_pdf::PdfLink go = find(2);
        QCOMPARE(go.page, 1);
        QCOMPARE(go.rect, QRectF(72, 172, 72, 20));
        QCOMPARE(find(3).rect, QRectF(72, 272, 72, 20));
        QCOMPARE(find(4).rect, QRectF(72, 372, 72, 20));
        // Asking again for the same page has to give an equal list, so a repeated call must
        // neither lose nor double entries.
        QCOMPARE(pdf.linksForPage(0), links);
        QVERIFY(pdf.linksForPage(1).isEmpty());
        QVERIFY(pdf.linksForPage(2).isEmpty());
        // A page number that cannot exist is treated like a page without links, not as an error.
        QVERIFY(pdf.linksForPage(-1).isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<int>("hits");
        // The page holds the word twice, once in this exact spelling and once with other capitals,
        // hence one hit here and two in the next row.
        QTest::newRow("case sensitive") << QStringLiteral("needle") << true << 1;
        QTest::newRow("any case") << QStringLiteral("needle") << false << 2;
        QTest::newRow("absent") << QStringLiteral("haystack") << false << 0;
        // Empty search text finds nothing; it must not match at every position.
        QTest::newRow("empty") << QString() << false << 0;
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, caseSensitive);
        QFETCH(int, hits);
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("pages40")), QString()), QPdfium::Success);
        const QList<glim_pdf::PdfSearchMatch> matches = pdf.searchPage(7, text, caseSensitive);
        QCOMPARE(matches.size(), hits);
        // Measured from the top, the baseline lies at 792 - 400 = 392, so a box between 370 and
        // 400 encloses a word standing on it. Each match has a single rectangle because the word
        // is not broken across lines.
        for (const auto& m : matches) {
            QCOMPARE(m.page, 7);
            QCOMPARE(m.rects.size(), 1);
            // The words stand on the baseline 400 points up a 792-point page, in top-left coordinates.
            QVERIFY(m.rects.first().top() > 370 && m.rects.first().bottom() < 400);
        }
        // The 40 pages are numbered 0 to 39, so 40 is just past the end. The answer is an empty
        // list even though the text asked for is a common one.
        QVERIFY(pdf.searchPage(40, QStringLiteral("Page"), false).isEmpty());
    }

    void outline()
    {
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("outline")), QString()), QPdfium::Success);
        // The caller supplies the root item and readBookmarks() hangs the entries below it. The
        // root owns its children, so they go away with it at the end of the test.
        QStandardItem root;
        QVERIFY(pdf.readBookmarks(&root));
        QCOMPARE(root.rowCount(), 3);
        const QStandardItem* intro = root.child(0);
        QCOMPARE(intro->data(PdfBookmarkRole::TitleRole).toString(), QStringLiteral("Intro"));
        QCOMPARE(intro->data(PdfBookmarkRole::PageRole).toInt(), 0);
        QCOMPARE(intro->data(PdfBookmarkRole::LevelRole).toInt(), 0);
        // Levels count from zero at the top entries, so an entry two steps below one of them has
        // level 2.
        const QStandardItem* deep = intro->child(0)->child(0);
        QCOMPARE(deep->data(PdfBookmarkRole::TitleRole).toString(), QStringLiteral("Deep"));
        QCOMPARE(deep->data(PdfBookmarkRole::PageRole).toInt(), 2);
        QCOMPARE(deep->data(PdfBookmarkRole::LevelRole).toInt(), 2);
        // An entry that opens an address has no page in the document. It reports -1, and the
        // address is found in the tool tip.
        QCOMPARE(root.child(1)->data(PdfBookmarkRole::PageRole).toInt(), -1);
        QCOMPARE(root.child(1)->toolTip(), QStringLiteral("URI: https://example.org/"));
        QCOMPARE(root.child(2)->data(PdfBookmarkRole::TitleRole).toString(), QStringLiteral("Spaced"));

        QPdfium plain(QLatin1String("[test]"));
        plain.prepare();
        QCOMPARE(plain.loadFile(pdftest::doc(QStringLiteral("links")), QString()), QPdfium::Success);
        QStandardItem none;
        // A document without an outline is not a failure: the call returns true and adds nothing.
        // Callers need the row count to know whether there are entries.
        QVERIFY(plain.readBookmarks(&none));
        QCOMPARE(none.rowCount(), 0);
    }

    void cyclicOutlineEnds_data()
    {
        QTest::addColumn<QByteArray>("entry");
        // Object 4 is the only entry; it leads back to itself as its own child or as its next sibling.
        QTest::newRow("child is the entry itself")
            << QByteArray("<< /Title (Loop) /Parent 3 0 R /First 4 0 R /Last 4 0 R /Count 1 /Dest [2 0 R /Fit] >>");
        QTest::newRow("next is the entry itself")
            << QByteArray("<< /Title (Loop) /Parent 3 0 R /Next 4 0 R /Dest [2 0 R /Fit] >>");
    }

    void cyclicOutlineEnds()
    {
        QFETCH(QByteArray, entry);
        // Objects are numbered in the order they are added, starting at 1, and the references in
        // the strings rely on it: 2 is the page, 3 the outline, 4 the entry under test and 5 the
        // page tree. Moving one add() call would break them.
        pdffix::PdfWriter w;
        w.add("<< /Type /Catalog /Pages 5 0 R /Outlines 3 0 R >>");
        w.add("<< /Type /Page /Parent 5 0 R /MediaBox [0 0 100 100] >>");
        w.add("<< /Type /Outlines /First 4 0 R /Last 4 0 R /Count 1 >>");
        w.add(entry);
        w.add("<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
        // The name of the data row is part of the file name, so the rows do not overwrite each
        // other's file.
        const QString path = pdftest::docDir() + QStringLiteral("/cyclic-%1.pdf").arg(QTest::currentDataTag());
        QVERIFY(pdffix::writeFile(path, w.build(1)));
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(path, QString()), QPdfium::Success);
        QStandardItem root;
        // The main point is that this call returns at all. Its result is left open, and the next
        // check accepts more than one row, because a reader may repeat the entry before it notices
        // the loop.
        pdf.readBookmarks(&root);
        QVERIFY(root.rowCount() >= 1);
        QCOMPARE(root.child(0)->data(PdfBookmarkRole::TitleRole).toString(), QStringLiteral("Loop"));
        // The destination names object 2, the only page, so its number is 0.
        QCOMPARE(root.child(0)->data(PdfBookmarkRole::PageRole).toInt(), 0);
    }

    void annotatedPages()
    {
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(pdftest::doc(QStringLiteral("annots")), QString()), QPdfium::Success);
        QList<int> pages;
        pdf.annotatedPages(pages);
        // The call fills the list it is given with zero-based page numbers in ascending order.
        QCOMPARE(pages, (QList<int>{1, 3}));
    }

    void truncatedRealDocument()
    {
        const QString path = pdftest::debianPdf();
        if (path.isEmpty())
            QSKIP("no PDF in /usr/share/doc");
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString cut = pdftest::docDir() + QStringLiteral("/truncated.pdf");
        // A PDF normally keeps its cross-reference data at the end. Cutting off the second half
        // removes it, and the library has to search the rest for objects.
        QVERIFY(pdffix::writeFile(cut, in.read(in.size() / 2)));
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        const QPdfium::Status status = pdf.loadFile(cut, QString());
        // The library may rebuild a damaged file; either way every page answers without a crash.
        QVERIFY(status == QPdfium::Success || status == QPdfium::FormatError);
        // Refusing the damaged file is a valid outcome, and the test passes here without looking
        // at pages.
        if (status != QPdfium::Success)
            return;
        const QList<QSize> sizes = pdf.pageSizeAll();
        QCOMPARE(sizes.size(), pdf.pageCount());
        for (int i = 0; i < pdf.pageCount(); ++i)
            QCOMPARE(pdf.page(unsigned(i), QSize(60, 80), true, 0).size().isEmpty(), false);
        QStandardItem root;
        // Part of the outline may have been cut off, so neither the result nor the rows are
        // checked; the call only has to come back.
        pdf.readBookmarks(&root);
    }

    void realDocument()
    {
        const QString path = pdftest::debianPdf();
        if (path.isEmpty())
            QSKIP("no PDF in /usr/share/doc");
        QPdfium pdf(QLatin1String("[test]"));
        pdf.prepare();
        QCOMPARE(pdf.loadFile(path, QString()), QPdfium::Success);
        // These checks put demands on the document found: more than one page, an outline, and a
        // first page with enough dark content.
        QVERIFY(pdf.pageCount() > 1);
        const QList<QSize> sizes = pdf.pageSizeAll();
        QCOMPARE(sizes.size(), pdf.pageCount());
        // The page size in points is used as the size in pixels, so the page is drawn at one pixel
        // per point.
        const QImage image = pdf.page(0, sizes.first(), true, 0);
        QCOMPARE(image.size(), sizes.first());
        // Since the share is cut to a whole number, at least one percent of the page must be dark.
        // A blank rendering fails.
        QVERIFY(darkShare(image, image.rect()) > 0);
        QStandardItem root;
        QVERIFY(pdf.readBookmarks(&root));
        QVERIFY(root.rowCount() > 0);
    }
};

GLIM_TEST_CLASS(TestQPdfium)
#include "tst_qpdfium.moc"
