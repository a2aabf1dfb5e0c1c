// The picture reader: preview and full passes in the three view styles, orientation, colour spaces and limits.

#include "picturefixtures.h"
#include "support/testsupport.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/raster/imgreader.h"
#include "viewers/picture/raster/jpegdecoder.h"
#include "viewers/picture/rasterformat.h"

#include "viewers/picture/raster/picworkerraster.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <zlib.h>

using namespace picfix;

namespace {

// Builds the test picture used by much of the class: red grows with x, green with y, and blue is
// the low byte of x + y, so it jumps from 255 to 0 along diagonals. Position can therefore be read
// back from red and green: in a 3000 wide picture x = 1500 gives red 1500 * 255 / 3000 = 127.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Format_RGB32 stores one 32-bit value per pixel, so a scan line can be written as QRgb;
        // qRgb() also sets the top byte to 0xff, which this format expects.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x * 255 / w, y * 255 / h, (x + y) & 0xff);
    }
    return img;
}

// Record of what one reader run emitted. Lists are kept where a single value would do, so that a
// signal that never came or came twice shows up as a wrong length and not as a plausible value.
struct Run {
    QList<QSize> sizes;
    QList<QImage> previews;
    // Filled together with previews, so the same index in both belongs to the same signal; fulls
    // and downscaled are paired in the same way.
    QList<QSize> viewerSizes;
    QList<QImage> fulls;
    QList<bool> downscaled;
    QStringList errors;
    // Names of the signals in order of arrival. sigViewerSizeKnown is deliberately left out of
    // this list and recorded in known, so the expected order is the same whether or not a size was
    // told ahead.
    QStringList order;
    // Taken from the reader after the run. It tells a preview scaled from the full decode (1) from
    // a preview that had a decode of its own (2), which the emitted images alone can't show.
    int decodes = 0;
    // Sizes told ahead of the decode, and how many previews had come by then.
    QList<QSize> known;
    // Summed over each announcement, so 0 means that none of them came after a preview. It is also
    // 0 when nothing was announced, so tests check known beside it.
    int previewsBeforeKnown = 0;
    // Per preview: whether the reader said the whole picture follows it with nothing more to decode.
    QList<bool> fullFollows;
};

// Runs a reader to its end on the calling thread and returns what it emitted. The connections name
// no receiver object, so the lambdas are called directly inside each emit, and the record is
// complete once run() returns. Styles used by the tests are 0 (fit the viewer), 1 (fit the shorter
// side) and 2 (prefer full size).
Run read(const QString& path, const QSize& viewer, quint8 style, qint64 maxFile, double ratio = 1.0)
{
    Run r;
    ImgReader reader(viewer);
    ImgReader::ReaderConfig c;
    c.view_style = style;
    c.max_file_size = maxFile;
    c.ratio = ratio;
    // The reader is a local object here, so it must not delete itself; the scope does that, after
    // decodeCount() has been read.
    c.delete_after_run = false;
    reader.setConfig(c);
    QObject::connect(&reader, &ImgReader::sigImageSize, [&](QSize s) {
        r.sizes << s;
        r.order << "size";
    });
    QObject::connect(&reader, &ImgReader::sigImageMeta, [&](const QMap<QString, QString>&) { r.order << "meta"; });
    QObject::connect(&reader, &ImgReader::sigViewerSizeKnown, [&](QSize s) {
        r.known << s;
        // Counts the previews already received at the moment of the announcement; it has to be
        // evaluated inside the slot, since afterwards the order of the two signals can't be
        // recovered.
        r.previewsBeforeKnown += int(r.previews.size());
    });
    QObject::connect(&reader, &ImgReader::sigImageLoaded, [&](QImage img, QSize v) {
        r.previews << img;
        r.viewerSizes << v;
        // Asked from within the slot because the answer concerns the preview being emitted now;
        // this is also the point at which a receiver of the signal would ask.
        r.fullFollows << reader.fullFollowsPreview();
        r.order << "preview";
    });
    QObject::connect(&reader, &ImgReader::sigImageLoadedFull, [&](QImage img, bool d) {
        r.fulls << img;
        r.downscaled << d;
        r.order << "full";
    });
    QObject::connect(&reader, &ImgReader::sigImageLoadedErr, [&](QString e) {
        r.errors << e;
        r.order << "error";
    });
    reader.run(path);
    r.decodes = reader.decodeCount();
    return r;
}

// A w x h PNG (RGB, not interlaced) whose left half is red and right half blue, deflated row by row, so that a
// picture past the pixel limit is made without holding it.
QByteArray bigTwoColourPng(int w, int h)
{
    // Only the compressed bytes pile up here. For 12000 x 12000 the raw rows would come to 36001 *
    // 12000 bytes, about 432 MB, while a single row buffer is fed to zlib again and again.
    QByteArray idat;
    z_stream z{};
    deflateInit(&z, 1);
    // One filter byte, left at 0 for no filtering, then three bytes per pixel. Pixel x therefore
    // starts at 1 + 3 * x, with its blue at 3 + 3 * x; green is never written and stays 0.
    QByteArray row(1 + 3 * w, '\0');
    for (int x = 0; x < w; ++x) {
        row[1 + 3 * x] = char(x < w / 2 ? 255 : 0);
        row[3 + 3 * x] = char(x < w / 2 ? 0 : 255);
    }
    QByteArray chunk(1 << 20, '\0');
    // Runs once more than there are rows: for y == h there is no input, and Z_FINISH makes zlib
    // write out what it still holds and close the stream.
    for (int y = 0; y <= h; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < h ? uInt(row.size()) : 0;
        // zlib may have more to give than one chunk takes. A completely filled chunk (avail_out ==
        // 0) means that deflate has to be called again before the next row; space left over means
        // that this input is used up.
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk.data());
            z.avail_out = uInt(chunk.size());
            deflate(&z, y < h ? Z_NO_FLUSH : Z_FINISH);
            // Appends just the part of the chunk that was written: its size less the space zlib
            // reports as still free.
            idat.append(chunk.constData(), chunk.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The explicit length 5 is needed because the literal contains zero bytes, at the first of
    // which a plain C string would end.
    png += pngChunk("IHDR", be32(quint32(w)) + be32(quint32(h)) + QByteArray("\x08\x02\0\0\0", 5));
    png += pngChunk("IDAT", idat);
    png += pngChunk("IEND", QByteArray());
    return png;
}

// A w x h JPEG of the same two halves, compressed row by row through libjpeg.
QByteArray bigTwoColourJpeg(int w, int h)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error handler has to be in place before jpeg_create_compress(), which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself. mem and size hold their final values only
    // after jpeg_finish_compress(), which is why they are read below that call.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 50, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(3 * w), 0);
    for (int x = 0; x < w; ++x) {
        row[size_t(3 * x)] = x < w / 2 ? 255 : 0;
        row[size_t(3 * x + 2)] = x < w / 2 ? 0 : 255;
    }
    // libjpeg advances next_scanline by the rows it accepted, so the loop needs no counter of its
    // own and the same row can be handed over each time.
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // Deep copy of the result, taken before the buffer goes. jpeg_destroy_compress() does not
    // release memory made by jpeg_mem_dest(), so it is freed separately.
    const QByteArray out(reinterpret_cast<const char*>(mem), qsizetype(size));
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

} // namespace

// Each test writes a file into the shared temporary directory, runs it through read() or a worker,
// and compares the record; a few call the static size and colour functions or the JPEG decoder
// directly. Qt Test calls a slot ending in _data first and then runs the slot of the same name
// once per row. The directory outlives the single test, so a test that reuses a file name writes
// the file again before reading it.
class ImgReaderTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
private slots:
    // The shorter side is fitted to the viewer less an allowance of 16 times the ratio, and the
    // allowance is added back for the viewer. For 1000 x 3000 in 800 x 600: width 800 - 16 = 784,
    // height 784 * 3 = 2352, viewer 800 x 2352. For 4000 x 3000 the height is fitted: 600 - 16 =
    // 584, width 584 * 4 / 3 = 779. Kind is 0 for portrait, 1 for landscape and 2 for square.
    void shorterSide_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("decode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("allowance");
        QTest::addColumn<QSize>("viewer");
        QTest::newRow("portrait") << QSize(1000, 3000) << 1.0 << QSize(784, 2352) << 0 << 16 << QSize(800, 2352);
        QTest::newRow("landscape") << QSize(4000, 3000) << 1.0 << QSize(779, 584) << 1 << 16 << QSize(779, 600);
        QTest::newRow("small square") << QSize(300, 300) << 1.0 << QSize(300, 300) << 2 << 16 << QSize(300, 300);
        // A square gets no allowance: its side is simply the smaller side of the bound, here 600.
        QTest::newRow("big square") << QSize(1000, 1000) << 1.0 << QSize(600, 600) << 2 << 16 << QSize(600, 600);
        // The allowance grows with the ratio: 16 * 1.5 = 24, so the width is 800 - 24 = 776 and
        // the height 776 * 3 = 2328.
        QTest::newRow("ratio 1.5") << QSize(1000, 3000) << 1.5 << QSize(776, 2328) << 0 << 24 << QSize(800, 2328);
        // Narrower than the 784 available, so it is not enlarged; the viewer still gets the
        // allowance beside it, 300 + 16 = 316.
        QTest::newRow("narrow portrait") << QSize(300, 3000) << 1.0 << QSize(300, 3000) << 0 << 16 << QSize(316, 3000);
    }
    void shorterSide()
    {
        QFETCH(QSize, stored);
        QFETCH(double, ratio);
        QFETCH(QSize, decode);
        QFETCH(int, kind);
        QFETCH(int, allowance);
        QFETCH(QSize, viewer);
        const QSize bound(800, 600);
        const ImgReader::ShorterSide s = ImgReader::calcShorterSideSize(stored, bound, ratio);
        QCOMPARE(s.ret_sz, decode);
        QCOMPARE(int(s.kind), kind);
        QCOMPARE(s.allowance, allowance);
        // The third argument says whether the decode was scaled, which is derived here from the
        // expected size differing from the stored one.
        QCOMPARE(ImgReader::viewerSizeForShorterSide(s.kind, s.allowance, decode != stored, stored, decode, bound),
                 viewer);
    }
    // Reduction needs two things at once: a file larger than the limit, and a picture that takes
    // more than the limit at 4 bytes per pixel. The limit of 157286400 bytes allows 39321600
    // pixels, so 10000 x 8000 is reduced by sqrt(39321600 / 80000000) = 0.7011 to 7011 x 5609.
    void downscaleBudget_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("downscaled");
        const qint64 limit = 157286400;
        QTest::newRow("large file, huge picture") << QSize(10000, 8000) << limit + 1 << QSize(7011, 5609) << true;
        // 5000 x 5000 takes 100 million bytes at 4 per pixel, below the limit, so the size of the
        // file alone changes nothing.
        QTest::newRow("large file, picture within budget")
            << QSize(5000, 5000) << limit + 1 << QSize(5000, 5000) << false;
        // A file of exactly the limit still counts as small; one byte more is what turns the
        // reduction on in the first row.
        QTest::newRow("small file") << QSize(10000, 8000) << limit << QSize(10000, 8000) << false;
        // The sides are rounded to the nearest pixel: sqrt(39321600) = 6270.7 gives 6271, a little
        // over the budget. reducedToPixels() and budgetSize() round down instead and stay within
        // it.
        QTest::newRow("huge claim") << QSize(100000, 100000) << limit + 1 << QSize(6271, 6271) << true;
    }
    void downscaleBudget()
    {
        QFETCH(QSize, stored);
        QFETCH(qint64, fileSize);
        QFETCH(QSize, expected);
        QFETCH(bool, downscaled);
        // Starts as the opposite of the expected value, so the check below fails if the function
        // leaves the flag unwritten.
        bool d = !downscaled;
        QCOMPARE(ImgReader::fullStyleSize(stored, fileSize, 157286400, &d), expected);
        QCOMPARE(d, downscaled);
    }

    // The fit style's basic contract: size and meta come before any picture, then the preview,
    // then the full picture. 3000 x 2000 in 800 x 600 is bound by the width, which gives a height
    // of 800 * 2 / 3 = 533.
    void autoStylePreviewThenFull()
    {
        const QString path = writeFile(m_dir.path(), "big.jpg", encode(gradient(3000, 2000), "jpg", 90));
        const Run r = read(path, QSize(800, 600), 0, 157286400);
        QCOMPARE(r.order, (QStringList{"size", "meta", "preview", "full"}));
        QCOMPARE(r.sizes[0], QSize(3000, 2000));
        QCOMPARE(r.previews[0].size(), QSize(800, 533));
        QCOMPARE(r.viewerSizes[0], QSize(800, 533));
        QCOMPARE(r.fulls[0].size(), QSize(3000, 2000));
        QCOMPARE(r.downscaled[0], false);

        // Too large a file for the full pass: the preview stays, the full result is null.
        const Run skip = read(path, QSize(800, 600), 0, 1000);
        QCOMPARE(skip.order, (QStringList{"size", "meta", "preview", "full"}));
        QVERIFY(skip.fulls[0].isNull());
    }
    // A JPEG decodes smaller in the DCT, so its preview is a pass of its own; a PNG has no cheaper reduced decode, so
    // it is decoded once and the preview scaled from that, in both styles that show a preview first.
    void previewPassOnlyWhereCheaper_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint8>("style");
        QTest::addColumn<int>("decodes");
        QTest::addColumn<QSize>("preview");
        // In the shorter-side style a 3000 x 2000 picture is fitted by height: 600 - 16 = 584, and
        // 584 * 3 / 2 = 876 wide. The fit style gives 800 x 533 for the same picture.
        QTest::newRow("jpeg auto") << "two.jpg" << quint8(0) << 2 << QSize(800, 533);
        QTest::newRow("jpeg short side") << "two.jpg" << quint8(1) << 2 << QSize(876, 584);
        QTest::newRow("png auto") << "once.png" << quint8(0) << 1 << QSize(800, 533);
        QTest::newRow("png short side") << "once.png" << quint8(1) << 1 << QSize(876, 584);
    }
    void previewPassOnlyWhereCheaper()
    {
        QFETCH(QString, name);
        QFETCH(quint8, style);
        QFETCH(int, decodes);
        QFETCH(QSize, preview);
        const QImage source = gradient(3000, 2000);
        const QString path = writeFile(m_dir.path(), name, encode(source, name.endsWith("png") ? "png" : "jpg", 90));
        const Run r = read(path, QSize(800, 600), style, 157286400);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(',')));
        QCOMPARE(r.order, (QStringList{"size", "meta", "preview", "full"}));
        QCOMPARE(r.decodes, decodes);
        QCOMPARE(r.previews[0].size(), preview);
        QCOMPARE(r.fulls[0].size(), QSize(3000, 2000));
        QCOMPARE(r.downscaled[0], false);
        if (name.endsWith("png")) {
            // Lossless: the full picture is the source, and the preview its scaled copy, not the full one itself.
            QCOMPARE(r.fulls[0].convertToFormat(QImage::Format_RGB32), source);
            QVERIFY(r.previews[0].cacheKey() != r.fulls[0].cacheKey());
            // The middle of the preview must show the middle of the source. Blue is left out of
            // the comparison because it wraps from 255 to 0 in the gradient, and smooth scaling
            // mixes both sides of such a jump; red and green change slowly, and 8 levels cover the
            // rounding of the position.
            const QRgb mid = r.previews[0].pixel(preview.width() / 2, preview.height() / 2);
            const QRgb want = source.pixel(1500, 1000);
            QVERIFY(qAbs(qRed(mid) - qRed(want)) <= 8 && qAbs(qGreen(mid) - qGreen(want)) <= 8);
        }

        // Too large a file for the full pass: a PNG gets its preview-sized decode alone.
        const Run skip = read(path, QSize(800, 600), style, 1000);
        QCOMPARE(skip.order, (QStringList{"size", "meta", "preview", "full"}));
        QCOMPARE(skip.previews[0].size(), preview);
        QVERIFY(skip.fulls[0].isNull());
        QCOMPARE(skip.decodes, 1);
    }
    // A decode begun before the reader, of the file the reader shows, is its full pass; one far enough along gives the
    // preview too, scaled from it, with no decode of the reader's own. So does one of a large picture just begun: it
    // decodes in two parts at once. One of another file is dropped, not waited for.
    void decodeBegunEarly_data()
    {
        QTest::addColumn<bool>("sameFile");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("decodes");
        QTest::newRow("same file, decoded") << true << QSize(3000, 2000) << true << 1;
        QTest::newRow("same file, large, just begun") << true << QSize(6000, 4000) << false << 1;
        QTest::newRow("another file") << false << QSize(3000, 2000) << true << 2;
    }
    // Compares a run that finds a decode already under way with a plain run of the same file. The
    // plain run comes first and fixes the base: two decodes, and a preview that is not backed by
    // the finished whole.
    void decodeBegunEarly()
    {
        QFETCH(bool, sameFile);
        QFETCH(QSize, size);
        QFETCH(bool, whole);
        QFETCH(int, decodes);
        // The row that reads a decode just begun counts on the split into two parts, which needs a
        // second processor. The other rows wait until the early decode is finished and don't
        // depend on it.
        if (!whole && QThread::idealThreadCount() < 2)
            QSKIP("one processor: the decode never splits");
        const QString path =
            writeFile(m_dir.path(), "early.jpg", encode(gradient(size.width(), size.height()), "jpg", 90));
        const QString other = writeFile(m_dir.path(), "other.jpg", encode(gradient(300, 200), "jpg", 90));
        const Run plain = read(path, QSize(800, 600), 0, 157286400);
        QCOMPARE(plain.decodes, 2);
        QCOMPARE(plain.fullFollows, QList<bool>{false});

        JpegBackgroundDecode::startEarly(sameFile ? path : other);
        // The early decode is finished when it has put out every row of its own file, and the
        // other file is 200 rows high.
        const int rows = sameFile ? size.height() : 200;
        if (whole)
            QTRY_COMPARE(JpegBackgroundDecode::earlyRowsDone(), rows);
        else {
            // Read as soon as the first rows are out, not a poll interval later.
            const QDeadlineTimer deadline(30000);
            // Spins without sleeping so that the read starts while most of the picture is still
            // undecoded; QTRY_COMPARE sleeps between its checks, in which time the decode could
            // finish. The deadline keeps a decode that never starts from hanging the test.
            while (JpegBackgroundDecode::earlyRowsDone() <= 0 && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            QVERIFY(JpegBackgroundDecode::earlyRowsDone() > 0);
        }
        const Run r = read(path, QSize(800, 600), 0, 157286400);
        // The early decode is a single slot shared by the process. -1 shows that the run emptied
        // it, so nothing is left over for the next row or test to pick up.
        QCOMPARE(JpegBackgroundDecode::earlyRowsDone(), -1); // taken or dropped either way
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(',')));
        QCOMPARE(r.order, (QStringList{"size", "meta", "preview", "full"}));
        QCOMPARE(r.decodes, decodes);
        const QSize shown = size.scaled(QSize(800, 600), Qt::KeepAspectRatio);
        QCOMPARE(r.previews[0].size(), shown);
        QCOMPARE(r.viewerSizes[0], shown);
        // Pixel for pixel the same as the plain run's, so taking over the early decode, split or
        // not, must not change the result.
        QCOMPARE(r.fulls[0], plain.fulls[0]);
        // Only a preview scaled from the finished whole lets the full image go without waiting for the first frame.
        QCOMPARE(r.fullFollows, QList<bool>{sameFile});
        if (sameFile) {
            // From the whole picture at exactly the size shown: the window may take it ahead.
            QCOMPARE(r.known, (QList<QSize>{shown}));
            QCOMPARE(r.previewsBeforeKnown, 0);
        }
    }
    // The window takes the size told ahead, so it must be the one the preview reports, before the preview; where the
    // preview's own decode decides its size (a DCT-scaled JPEG, a file past the budget) nothing is told.
    void viewerSizeToldAhead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<quint8>("style");
        QTest::addColumn<qint64>("maxFile");
        QTest::addColumn<bool>("told");
        QTest::newRow("png auto, scaled") << "a.png" << QSize(3000, 2000) << quint8(0) << qint64(157286400) << true;
        QTest::newRow("png short side, scaled")
            << "a.png" << QSize(3000, 2000) << quint8(1) << qint64(157286400) << true;
        QTest::newRow("png tall short side") << "a.png" << QSize(1000, 3000) << quint8(1) << qint64(157286400) << true;
        QTest::newRow("png auto, fits") << "a.png" << QSize(300, 200) << quint8(0) << qint64(157286400) << true;
        QTest::newRow("png short side, fits") << "a.png" << QSize(300, 200) << quint8(1) << qint64(157286400) << true;
        // 1000 bytes is less than the file, so the preview comes from a decode of its own and its
        // size is not promised beforehand.
        QTest::newRow("png past the read budget") << "a.png" << QSize(3000, 2000) << quint8(0) << qint64(1000) << false;
        QTest::newRow("jpeg auto, scaled") << "a.jpg" << QSize(3000, 2000) << quint8(0) << qint64(157286400) << false;
        QTest::newRow("jpeg auto, fits") << "a.jpg" << QSize(300, 200) << quint8(0) << qint64(157286400) << true;
    }
    void viewerSizeToldAhead()
    {
        QFETCH(QString, name);
        QFETCH(QSize, picture);
        QFETCH(quint8, style);
        QFETCH(qint64, maxFile);
        QFETCH(bool, told);
        const QString path =
            writeFile(m_dir.path(), name,
                      encode(gradient(picture.width(), picture.height()), name.endsWith("png") ? "png" : "jpg", 90));
        const Run r = read(path, QSize(800, 600), style, maxFile);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(',')));
        // Checked in both cases, and before the early return: the preview must arrive whether or
        // not its size was told, and the index used below must exist.
        QCOMPARE(r.viewerSizes.size(), 1);
        if (!told) {
            QVERIFY(r.known.isEmpty());
            return;
        }
        QCOMPARE(r.known, (QList<QSize>{r.viewerSizes[0]}));
        QCOMPARE(r.previewsBeforeKnown, 0);
    }
    // A picture that needs no scaling is decoded once and handed out twice. Equal cache keys mean
    // that both signals carry the same shared pixel data and not two equal copies.
    void fittingPictureDecodedOnce()
    {
        const QString path = writeFile(m_dir.path(), "small.png", encode(gradient(200, 100), "png"));
        const Run r = read(path, QSize(800, 600), 0, 157286400);
        QCOMPARE(r.previews[0].size(), QSize(200, 100));
        QCOMPARE(r.fulls[0].cacheKey(), r.previews[0].cacheKey());
        const Run s = read(path, QSize(800, 600), 1, 157286400);
        // A picture that fits the viewer both ways gets no allowance in the shorter-side style,
        // unlike the 300 x 3000 one in shorterSide_data, whose viewer is 316 wide.
        QCOMPARE(s.viewerSizes[0], QSize(200, 100));
        QCOMPARE(s.fulls[0].size(), QSize(200, 100));
    }
    // Follows the portrait row of shorterSide_data through a real decode: 784 x 2352 pixels in a
    // viewer 800 wide, with the full picture at its stored size afterwards.
    void shortSideDecode()
    {
        const QString path = writeFile(m_dir.path(), "tall.jpg", encode(gradient(1000, 3000), "jpg", 80));
        const Run r = read(path, QSize(800, 600), 1, 157286400);
        QCOMPARE(r.previews[0].size(), QSize(784, 2352));
        QCOMPARE(r.viewerSizes[0], QSize(800, 2352));
        QCOMPARE(r.fulls[0].size(), QSize(1000, 3000));
    }
    void preferFullDownscalesWithinBudget()
    {
        const QByteArray jpeg = encode(gradient(2000, 1600), "jpg", 95);
        const QString path = writeFile(m_dir.path(), "budget.jpg", jpeg);
        // Setting the limit from the encoded size keeps the test independent of how well the
        // encoder compresses: the file is over it by exactly one byte.
        const qint64 limit = jpeg.size() - 1; // the file is over the limit, and 12.8 MB decoded is far over it
        bool d = false;
        // The expected size comes from the same function the table in downscaleBudget_data checks,
        // so this test covers whether the reader applies it, not the arithmetic.
        const QSize expected = ImgReader::fullStyleSize(QSize(2000, 1600), jpeg.size(), limit, &d);
        QVERIFY(d);
        const Run r = read(path, QSize(800, 600), 2, limit);
        QCOMPARE(r.order, (QStringList{"size", "meta", "preview", "full"}));
        QCOMPARE(r.previews[0].size(), expected);
        QCOMPARE(r.downscaled[0], true);
        // Leaves room for rounding to the nearest pixel. Each side can grow by half a pixel, which
        // adds at most about (2000 + 1600) / 2 = 1800 pixels; 2000 pixels of 4 bytes are allowed.
        QVERIFY(qint64(r.previews[0].width()) * r.previews[0].height() * 4 <= limit + 4 * 2000);
    }
    // The picture takes 7011 * 5609 * 4 = 157298796 bytes decoded, slightly over the limit passed
    // here, yet keeps its size: the limit is first compared with the file, which is far smaller.
    void realPhotoSizeDecodes()
    {
        // 7011 x 5609 is above Qt's default 128 MB allocation limit at 4 bytes per pixel.
        const QString path = writeFile(m_dir.path(), "photo.jpg", encode(gradient(7011, 5609), "jpg", 50));
        const Run r = read(path, QSize(800, 600), 2, 157286400);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(',')));
        QCOMPARE(r.previews[0].size(), QSize(7011, 5609));
    }
    void decompressionBombRefused()
    {
        // A PNG header claiming 100000 x 100000 pixels (40 GB decoded) over a few bytes.
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += pngChunk("IHDR", be32(100000) + be32(100000) + QByteArray("\x08\x06\0\0\0", 5));
        // The data is no valid compressed stream. The refusal must come from the size in the
        // header, since an attempt to decode would end in a different error text.
        png += pngChunk("IDAT", QByteArray(64, '\0'));
        png += pngChunk("IEND", QByteArray());
        const QString path = writeFile(m_dir.path(), "bomb.png", png);
        // The limit on the decoded size holds in each view style, also in those that would show a
        // much smaller preview. One error and no picture is expected, not a preview followed by an
        // error.
        for (quint8 style : {0, 1, 2}) {
            const Run r = read(path, QSize(800, 600), style, 157286400);
            QCOMPARE(r.errors.size(), 1);
            QCOMPARE(r.errors[0], QStringLiteral("The picture is 100000 x 100000 pixels, too large to decode."));
            QVERIFY(r.previews.isEmpty());
            QVERIFY(r.fulls.isEmpty());
        }
        // The worker hands that reason on in words, for the viewer to show.
        PicWorkerRaster worker;
        worker.setPath(path);
        PicLoadResult result;
        worker.loadRaster(result);
        QVERIFY(!result.ok);
        QCOMPARE(result.reason, QStringLiteral("The picture is 100000 x 100000 pixels, too large to decode."));
        // Set apart from ok so that a caller can tell a picture refused for its size from a
        // damaged one without comparing the text.
        QVERIFY(result.refusedForSize);
    }
    // A picture too large to decode whole is read reduced by one factor; one that would come out thinner than a
    // pixel keeps one row or column, within the bound all the same.
    void reducedWithinTheBound_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<QSize>("reduced");
        QTest::newRow("within") << QSize(800, 600) << qint64(480000) << QSize(800, 600);
        QTest::newRow("square") << QSize(12000, 12000) << qint64(39321600) << QSize(6270, 6270);
        QTest::newRow("a pixel thin") << QSize(100000000, 2) << qint64(16777216) << QSize(16777216, 1);
        QTest::newRow("a pixel narrow") << QSize(3, 90000000) << qint64(16777216) << QSize(1, 16777216);
        QTest::newRow("a bound of one") << QSize(10, 10) << qint64(1) << QSize(1, 1);
    }
    void reducedWithinTheBound()
    {
        QFETCH(QSize, size);
        QFETCH(qint64, bound);
        QTEST(glim_image::reducedToPixels(size, bound), "reduced");
        // budgetSize() takes bytes and counts 4 per pixel, so the bound is multiplied by 4 to
        // allow the same number of pixels.
        const QSize budget = ImgReader::budgetSize(size, bound * 4);
        QVERIFY(qint64(budget.width()) * budget.height() <= bound);
    }
    void decodedBytesBound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("depth"); // of the full picture; 0: refused
        // 8191 x 8191 is 67 million pixels, about half the pixel limit, so a check of the pixel
        // count alone would let it through. At 8 + 4 bytes a pixel it comes to 805 MB, and that is
        // what gets it refused.
        QTest::newRow("tiff 8191 x 8191 at 16 bits a channel") << makeDeepTiff(8191, 8191) << QSize(8191, 8191) << 0;
        // The same kind of file at a modest size passes and keeps its precision: four channels of
        // 16 bits make a depth of 64.
        QTest::newRow("tiff 1200 x 900 at 16 bits a channel") << makeDeepTiff(1200, 900) << QSize(1200, 900) << 64;
        QTest::newRow("tiff 1200 x 900 at 8 bits a channel")
            << encode(solid(QSize(1200, 900), Qt::red), "tiff") << QSize(1200, 900) << 32;
    }
    void decodedBytesBound()
    {
        // Qt's TIFF reader holds 16 bits a channel at 8 bytes a pixel, and the picture is copied at 4 to be shown:
        // 805 MB for 8191 x 8191 from a file of a few kilobytes, refused before anything is decoded, with the size.
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(int, depth);
        const QString path = writeFile(m_dir.path(), "deep.tif", bytes);
        for (quint8 style : {0, 2}) {
            const Run r = read(path, QSize(800, 600), style, 157286400);
            if (depth == 0) {
                QCOMPARE(r.errors, QStringList{ImgReader::tooLargeText(size)});
                // Zero decodes shows that the refusal came from the header and not from an
                // allocation that failed halfway.
                QCOMPARE(r.decodes, 0);
                QVERIFY(r.previews.isEmpty());
                continue;
            }
            QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(',')));
            QCOMPARE(r.fulls.size(), 1);
            QCOMPARE(r.fulls[0].size(), size);
            QCOMPARE(r.fulls[0].depth(), depth);
            QCOMPARE(r.fulls[0].pixelColor(10, 10).red(), 255);
        }
        // The worker has to pass on both outcomes: the size refusal with its text, and for an
        // accepted picture an empty reason with the flag unset.
        PicWorkerRaster worker;
        worker.setPath(path);
        PicLoadResult result;
        worker.loadRaster(result);
        QCOMPARE(result.refusedForSize, depth == 0);
        QCOMPARE(result.reason, depth == 0 ? ImgReader::tooLargeText(size) : QString());
    }
    // The two formats reach a reduced picture by different ways, a JPEG through its scaled decode
    // and a PNG without one, so both are tried on the same picture.
    void pastPixelLimitShowsScaled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("png 12000 x 12000") << "huge.png";
        QTest::newRow("jpeg 12000 x 12000") << "huge.jpg";
    }
    void pastPixelLimitShowsScaled()
    {
        // 144 megapixels, past the 134-megapixel limit: the preview comes at the viewer's size and the full pass at
        // the read budget, never the whole picture.
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path))
            writeFile(m_dir.path(), name,
                      name.endsWith("png") ? bigTwoColourPng(12000, 12000) : bigTwoColourJpeg(12000, 12000));
        const Run r = read(path, QSize(800, 600), 0, 157286400);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(',')));
        QCOMPARE(r.sizes[0], QSize(12000, 12000));
        QCOMPARE(r.previews[0].size(), QSize(600, 600));
        const QImage& p = r.previews[0];
        // Samples lie 200 pixels to either side of the seam at x = 300, and the thresholds are
        // wide, so neither JPEG loss nor smoothing at the seam can blur the answer. Red on the
        // left and blue on the right also rules out swapped channels or a mirrored picture.
        QVERIFY(qRed(p.pixel(100, 300)) > 200 && qBlue(p.pixel(100, 300)) < 50);
        QVERIFY(qBlue(p.pixel(500, 300)) > 200 && qRed(p.pixel(500, 300)) < 50);
        QCOMPARE(r.fulls.size(), 1);
        // 157286400 / 4 = 39321600 pixels, whose root rounded down gives 6270 x 6270. Because
        // budgetSize() rounds down, the check on the next line needs no slack.
        QCOMPARE(r.fulls[0].size(), ImgReader::budgetSize(QSize(12000, 12000), 157286400));
        QVERIFY(qint64(r.fulls[0].width()) * r.fulls[0].height() * 4 <= 157286400);
        // Prefer Full Size keeps to the same budget although the file is small.
        const Run full = read(path, QSize(800, 600), 2, 157286400);
        QVERIFY2(full.errors.isEmpty(), qPrintable(full.errors.join(',')));
        QCOMPARE(full.previews[0].size(), ImgReader::budgetSize(QSize(12000, 12000), 157286400));
        QCOMPARE(full.downscaled[0], true);
    }
    void jpegMatchesQtsDecoder()
    {
        // The reader's own JPEG path gives Qt's pixels, in a 32-bit format, whole and scaled.
        const QString path = writeFile(m_dir.path(), "same.jpg", encode(gradient(1203, 807), "jpg", 85));
        const Run r = read(path, QSize(400, 300), 0, 157286400);
        QImage ours = r.fulls[0];
        QCOMPARE(ours.format(), QImage::Format_RGB32);
        const QImage qt = QImage(path).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(ours.size(), qt.size());
        int worst = 0;
        // Steps of 7 and 5 keep the check quick and still visit 116 rows of 241 pixels; since both
        // are odd, the samples fall on odd and even positions and so on different places within
        // the 8 x 8 blocks.
        for (int y = 0; y < qt.height(); y += 7) {
            for (int x = 0; x < qt.width(); x += 5) {
                const QRgb a = ours.pixel(x, y), b = qt.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // The decoders may round differently, so two levels per channel are allowed; a wrong
        // channel order or colour transform would be far beyond that.
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        QCOMPARE(r.previews[0].size(), QSize(400, 268));
        // Grey pictures come out in the same 32-bit format.
        const QString grey = writeFile(m_dir.path(), "grey.jpg",
                                       encode(gradient(300, 200).convertToFormat(QImage::Format_Grayscale8), "jpg"));
        const Run g = read(grey, QSize(800, 600), 0, 157286400);
        QCOMPARE(g.previews[0].format(), QImage::Format_RGB32);
        QVERIFY(std::abs(qRed(g.previews[0].pixel(150, 100)) - qBlue(g.previews[0].pixel(150, 100))) <= 1);
        // A cut file gives what was decoded, or an error; never a crash.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString cut = writeFile(m_dir.path(), "cut.jpg", f.read(f.size() / 2));
        const Run c = read(cut, QSize(400, 300), 2, 157286400);
        QVERIFY(!c.previews.isEmpty() || !c.errors.isEmpty());
    }
    // The orientation value 6 calls for a quarter turn, so the stored 300 x 400 has to be reported
    // as 400 x 300 from the first signal on. The preview is fitted after the turn: 400 x 300 in
    // 200 x 200 gives 200 x 150, where the stored shape would give 150 x 200.
    void exifQuarterTurn()
    {
        const QByteArray jpeg = jpegWithExif(gradient(300, 400), {{EXIF_IFD_0, EXIF_TAG_ORIENTATION, {}, 6}});
        const QString path = writeFile(m_dir.path(), "turned.jpg", jpeg);
        const Run r = read(path, QSize(200, 200), 0, 157286400);
        QCOMPARE(r.sizes[0], QSize(400, 300));
        QCOMPARE(r.previews[0].size(), QSize(200, 150));
        QCOMPARE(r.fulls[0].size(), QSize(400, 300));
    }
    void colourSpaces_data()
    {
        QTest::addColumn<QColorSpace>("space");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<quint8>("style");
        const QColorSpace gamma22(QColorSpace::Primaries::SRgb, 2.2f);
        QTest::newRow("Display P3, unscaled") << QColorSpace(QColorSpace::DisplayP3) << QSize(40, 30) << quint8(0);
        // Larger than the viewer: decoded once, its preview scaled from it.
        QTest::newRow("Display P3, scaled") << QColorSpace(QColorSpace::DisplayP3) << QSize(400, 300) << quint8(0);
        QTest::newRow("gamma 2.2, scaled") << gamma22 << QSize(400, 300) << quint8(0);
        QTest::newRow("gamma 2.2, scaled, shorter side") << gamma22 << QSize(400, 300) << quint8(1);
    }
    void colourSpaces()
    {
        // Preview and whole picture both in sRGB; the preview is the whole one's colours at its size. A smooth, dark
        // picture, within sRGB's colours: scaled before or after the conversion, its pixels differ by two levels at
        // most, where unconverted ones differ by more.
        QFETCH(QColorSpace, space);
        QFETCH(QSize, size);
        QFETCH(quint8, style);
        QImage tagged(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                tagged.setPixel(x, y, qRgb(16 + x * 96 / size.width(), 16 + y * 96 / size.height(), 40));
        }
        // Only labels the pixels, without changing them. The label travels in the encoded PNG, and
        // the reader has to convert by it.
        tagged.setColorSpace(space);
        const Run r =
            read(writeFile(m_dir.path(), "tagged.png", encode(tagged, "png")), QSize(200, 150), style, 157286400);
        QCOMPARE(r.previews.size(), 1);
        QCOMPARE(r.fulls.size(), 1);
        for (const QImage& image : {r.previews[0], r.fulls[0]}) {
            QCOMPARE(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
            QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        }
        QCOMPARE(r.fulls[0].size(), size);
        // Taken from the preview instead of being fixed, because the styles differ: 400 x 300 in
        // 200 x 150 is shown at 200 x 150 in the fit style, and smaller by the allowance in the
        // shorter-side one.
        const QSize shown = r.previews[0].size();
        // Largest difference in a single channel over all pixels. Both images must have the same
        // size, because b is read at a's coordinates.
        const auto worstDifference = [](const QImage& a, const QImage& b) {
            int worst = 0;
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y);
                    const QRgb q = b.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))});
                }
            }
            return worst;
        };
        const QImage expected = tagged.convertedToColorSpace(QColorSpace(QColorSpace::SRgb))
                                    .scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage unconverted = tagged.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Guards the test itself: if the space chosen were too close to sRGB, a reader that
        // converted nothing would pass the tolerance of 2 below.
        QVERIFY(worstDifference(unconverted, expected) > 4); // the comparison below tells them apart
        const int worst = worstDifference(r.previews[0], expected);
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        // The full picture is not scaled, so it has to match Qt's conversion exactly. The pixels
        // are opaque, so the premultiplied format loses nothing.
        QCOMPARE(worstDifference(r.fulls[0], tagged.convertedToColorSpace(QColorSpace(QColorSpace::SRgb))), 0);
    }
    // False means that nothing had to be done, and the image stays untouched. An image without a
    // colour space and one already in sRGB both take this way, and the format stays RGB32 where a
    // conversion would have made it premultiplied.
    void colourSpaceNone()
    {
        QImage plain = gradient(40, 30);
        QVERIFY(!ImgReader::convertToSrgb(plain));
        plain.setColorSpace(QColorSpace(QColorSpace::SRgb));
        QVERIFY(!ImgReader::convertToSrgb(plain));
        QCOMPARE(plain.format(), QImage::Format_RGB32);
    }
    // The sizes run from 60000 pixels up to 12 million, and two of them have an odd number of
    // rows, so the rows can't all be shared out in equal even bands. A missed or doubled row at a
    // band's edge would show in the comparison.
    void colourConversionInBands_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("withAlpha");
        QTest::addColumn<QSize>("size");
        QTest::newRow("RGB888, one band") << int(QImage::Format_RGB888) << false << QSize(300, 200);
        QTest::newRow("RGB888, 12 MP") << int(QImage::Format_RGB888) << false << QSize(4000, 3000);
        QTest::newRow("ARGB32 with alpha, 4 MP") << int(QImage::Format_ARGB32) << true << QSize(2000, 2001);
        QTest::newRow("RGB32, odd rows") << int(QImage::Format_RGB32) << false << QSize(1500, 1403);
    }
    void colourConversionInBands()
    {
        // Converted in bands of rows at once: the same pixels as Qt's conversion of the whole picture.
        QFETCH(int, format);
        QFETCH(bool, withAlpha);
        QFETCH(QSize, size);
        QImage source(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[x] = qRgba((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255, withAlpha ? (x + y) & 255 : 255);
        }
        source = source.convertToFormat(QImage::Format(format));
        source.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QImage whole = source.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
        // QImage's comparison also takes the format into account, so the reference has to be
        // brought into the format convertToSrgb() delivers.
        whole.convertTo(QImage::Format_ARGB32_Premultiplied);
        // Shares its pixels with source at first; the conversion works on the image passed by
        // reference, and whole was computed before, so the two results are independent.
        QImage bands = source;
        QVERIFY(ImgReader::convertToSrgb(bands));
        QCOMPARE(bands.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(bands.colorSpace(), QColorSpace(QColorSpace::SRgb));
        QVERIFY(bands == whole);
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "empty.jpg" << QByteArray();
        QTest::newRow("text named jpg") << "text.jpg" << QByteArray("hello, this is no picture\n");
        QTest::newRow("cut header") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
        // The empty name stands for a file that is never written; badFiles() turns it into a path
        // inside the temporary directory that doesn't exist.
        QTest::newRow("missing") << "" << QByteArray();
    }
    void badFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = name.isEmpty() ? m_dir.filePath("nothing-here.png") : writeFile(m_dir.path(), name, bytes);
        const Run r = read(path, QSize(800, 600), 0, 157286400);
        QCOMPARE(r.errors.size(), 1);
        QVERIFY(!r.errors[0].isEmpty());
        QVERIFY(r.previews.isEmpty());
        // The error has to close the run: nothing may follow it, in particular no null full
        // picture as after a skipped full pass. Signals before it are not ruled out here.
        QCOMPARE(r.order.last(), QStringLiteral("error"));
    }
    // The formats told from their signature are the ones the plug-ins would name, and the device stays where it was.
    void formatFromContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("png") << encode(gradient(16, 8), "png", -1);
        QTest::newRow("jpeg") << encode(gradient(16, 8), "jpg", 90);
        QTest::newRow("gif") << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00"
                                           "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                           35);
        QTest::newRow("bmp") << encode(gradient(16, 8), "bmp", -1);
        QTest::newRow("png signature, cut") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
        QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
        QTest::newRow("text") << QByteArray("hello, this is no picture\n");
    }
    // Qt's own detection is the reference, so the table needs no expected names. Drawing formats
    // such as SVG are the exception: Qt may name them, while rasterFormatOf() has to answer with
    // an empty name.
    void formatFromContent()
    {
        QFETCH(QByteArray, bytes);
        // A buffer of its own for Qt's detection, so that nothing it does to the position can
        // affect the device under test.
        QBuffer probe(&bytes);
        QVERIFY(probe.open(QIODevice::ReadOnly));
        const QByteArray named = QImageReader::imageFormat(&probe);
        const QByteArray expected = glim_image::isDrawingFormat(named) ? QByteArray() : named;
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QVERIFY(device.seek(0));
        QCOMPARE(glim_image::rasterFormatOf(&device), expected);
        // The caller goes on to decode from the same device, so the bytes looked at must not be
        // consumed.
        QCOMPARE(device.pos(), qint64(0));
    }
    // A TGA has no signature at its start, so the name has to help, and it is written in capitals
    // here to check that case doesn't matter. Each pixel is stored as blue, green, red, so the
    // bytes 00 00 ff must come out as pure red.
    void tgaByCapitalSuffix()
    {
        // An uncompressed 24-bit TGA 2.0 file: header, bottom-up BGR rows, the TrueVision footer.
        QByteArray tga(18, '\0');
        tga[2] = 2;
        tga[12] = 20;
        tga[14] = 10;
        tga[16] = 24;
        for (int i = 0; i < 20 * 10; ++i)
            tga += QByteArray("\x00\x00\xff", 3);
        tga += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.") + QByteArray(1, '\0');
        const Run r = read(writeFile(m_dir.path(), "pic.TGA", tga), QSize(800, 600), 0, 157286400);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(',')));
        QCOMPARE(r.previews[0].size(), QSize(20, 10));
        QCOMPARE(r.previews[0].pixel(3, 3), qRgb(255, 0, 0));
    }
    // Asked to stop while the preview is decoded: the full pass running beside it ends, no full picture follows.
    void interruptedDuringPreview()
    {
        const QString path = writeFile(m_dir.path(), "stop.jpg", encode(gradient(3000, 2000), "jpg", 90));
        QStringList order;
        // The reader is made and run inside the thread, and the slots are called directly there,
        // so order is touched by one thread at a time: the test reads it only after wait() has
        // returned.
        QThread* t = QThread::create([&] {
            ImgReader reader(QSize(800, 600));
            ImgReader::ReaderConfig c;
            c.max_file_size = 157286400;
            c.delete_after_run = false;
            reader.setConfig(c);
            QObject::connect(&reader, &ImgReader::sigImageLoaded, [&] {
                order << "preview";
                // Runs on the reader's thread in the middle of the emit, so the request stands
                // before the reader goes on. It can't come too early, when there would be no
                // preview, nor after the full picture.
                QThread::currentThread()->requestInterruption();
            });
            QObject::connect(&reader, &ImgReader::sigImageLoadedFull, [&] { order << "full"; });
            reader.run(path);
        });
        t->start();
        QVERIFY(t->wait(30000));
        delete t;
        QCOMPARE(order, QStringList{"preview"});
    }

    void decoderStopsWhenAsked()
    {
        const QByteArray jpeg = encode(gradient(1200, 900), "jpg", 90);
        QBuffer device;
        device.setData(jpeg);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QImage out;
        QString error;
        int asked = 0;
        // The callback answers no three times and yes at the fourth call. That shows it is asked
        // repeatedly during the decode, not just once before it, and that a stop leaves no
        // half-filled image behind.
        QCOMPARE(JpegDecoder::decode(&device, QSize(), 1 << 24, &out, &error, [&] { return ++asked > 3; }),
                 JpegDecoder::Status::Failed);
        QVERIFY(out.isNull());
        QCOMPARE(error, QStringLiteral("Stopped"));
        // The stopped decode left the device somewhere inside the data; the second one needs it at
        // the start again. It also shows that a stop leaves nothing behind that would spoil the
        // next decode.
        QVERIFY(device.reset());
        QCOMPARE(JpegDecoder::decode(&device, QSize(), 1 << 24, &out, &error, [] { return false; }),
                 JpegDecoder::Status::Ok);
        QCOMPARE(out.size(), QSize(1200, 900));
    }

    // A large picture at its stored size decodes in two parts at once, the lower from a second reading: the pixels
    // are the single decode's, whatever the sampling, restart markers or height. A progressive picture and a cut
    // file decode as a single decode does (the first never splits, the second's lower part gives up).
    void splitDecodeGivesTheSingleDecodesPixels_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("split");
        const QSize size(2500, 1700);
        QTest::newRow("4:2:0") << QStringList{"-sample", "2x2"} << size << false << true;
        QTest::newRow("4:2:2") << QStringList{"-sample", "2x1"} << size << false << true;
        QTest::newRow("4:4:0") << QStringList{"-sample", "1x2"} << size << false << true;
        QTest::newRow("4:4:4") << QStringList{"-sample", "1x1"} << size << false << true;
        QTest::newRow("grey") << QStringList{"-grayscale"} << size << false << true;
        QTest::newRow("restart markers") << QStringList{"-sample", "2x2", "-restart", "1"} << size << false << true;
        QTest::newRow("odd height") << QStringList{"-sample", "2x2"} << QSize(2503, 1999) << false << true;
        // split is false: the second reading is offered but must never be used. The cut file below
        // does start in two parts, and has to end with the single decode's pixels all the same.
        QTest::newRow("progressive") << QStringList{"-progressive"} << size << false << false;
        QTest::newRow("cut short") << QStringList{"-sample", "2x2"} << size << true << true;
    }
    void splitDecodeGivesTheSingleDecodesPixels()
    {
        QFETCH(QStringList, options);
        QFETCH(QSize, size);
        QFETCH(bool, cut);
        QFETCH(bool, split);
        const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
        if (cjpeg.isEmpty())
            QSKIP("cjpeg is not installed (libjpeg-turbo-progs)");
        if (QThread::idealThreadCount() < 2)
            QSKIP("one processor: the decode never splits");
        // Noise over a gradient: every row group differs, and the upsampler's context rows show.
        QImage picture = gradient(size.width(), size.height());
        // A fixed seed gives the same noise in each run, so a failure can be repeated. Unsigned
        // arithmetic wraps by definition, and the mask changes the low six bits of each colour
        // channel and leaves the top byte alone.
        quint32 seed = 7;
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                line[x] ^= (seed >> 8) & 0x3f3f3f;
            }
        }
        const QString ppm = m_dir.filePath(QStringLiteral("split.ppm"));
        QVERIFY(picture.save(ppm, "PPM"));
        QProcess encoder;
        // The encoder program is used because the tests need to choose sampling, restart markers
        // and progressive mode. Without an output file it writes the JPEG to its standard output.
        encoder.start(cjpeg, options + QStringList{"-quality", "90", ppm});
        QVERIFY(encoder.waitForFinished(60000));
        QCOMPARE(encoder.exitCode(), 0);
        QByteArray jpeg = encoder.readAllStandardOutput();
        QVERIFY(jpeg.size() > 1000);
        if (cut)
            jpeg.truncate(jpeg.size() * 7 / 10);

        // Decodes the same bytes with or without a second reading and reports how often that
        // reading was used. Without it the decoder has just the sequential device and can't split.
        auto decode = [&](bool withSecondReading, int* reads) {
            QBuffer device;
            device.setData(jpeg);
            // QVERIFY leaves its function with a plain return, which doesn't compile in a lambda
            // that returns a value; hence the inner lambda without a result. A failure is recorded
            // there, but the outer lambda carries on.
            [&] { QVERIFY(device.open(QIODevice::ReadOnly)); }();
            // Atomic because the lower part may be read on another thread while the upper one is
            // decoded.
            std::atomic_int count{0};
            const JpegDecoder::ReadAt readAt = [&](qint64 offset, char* data, qint64 length) -> qint64 {
                count.fetch_add(1);
                // Answers like a file read at an offset: 0 at or past the end, fewer bytes than
                // asked for when the end is near. Nothing here keeps a position, so calls can't
                // disturb the device being read in sequence.
                if (offset >= jpeg.size())
                    return 0;
                const qint64 n = std::min<qint64>(length, jpeg.size() - offset);
                std::memcpy(data, jpeg.constData() + offset, size_t(n));
                return n;
            };
            QImage out;
            QString error;
            JpegDecoder::Progress progress;
            const JpegDecoder::Status status =
                JpegDecoder::decode(&device, QSize(), 1 << 26, &out, &error, {}, &progress,
                                    withSecondReading ? readAt : JpegDecoder::ReadAt());
            *reads = count.load();
            [&] {
                QCOMPARE(progress.twoParts.load(), withSecondReading && split);
                // A cut file may finish with fewer rows counted than the image has, so the count
                // is compared for whole files alone.
                if (status == JpegDecoder::Status::Ok && !cut)
                    QCOMPARE(progress.rows.load(), out.height());
            }();
            return std::make_pair(status, out);
        };
        int singleReads = 0;
        int splitReads = 0;
        const auto [singleStatus, single] = decode(false, &singleReads);
        const auto [splitStatus, parts] = decode(true, &splitReads);
        QCOMPARE(splitStatus, singleStatus);
        QCOMPARE(singleStatus, JpegDecoder::Status::Ok);
        QCOMPARE(parts.size(), size);
        QCOMPARE(parts.size(), single.size());
        // Ties the equality to its cause: if the decoder quietly stopped splitting, both results
        // would still match and the test would prove nothing.
        QCOMPARE(splitReads > 0, split);
        int differing = -1;
        // Stops at the first differing row, whose number the message gives; that row tells whether
        // the fault lies at the seam between the parts or elsewhere.
        for (int y = 0; y < single.height() && differing < 0; ++y) {
            if (std::memcmp(single.constScanLine(y), parts.constScanLine(y), size_t(single.width()) * 4) != 0)
                differing = y;
        }
        QVERIFY2(differing < 0, qPrintable(QStringLiteral("row %1 differs").arg(differing)));
    }

    // A reader whose thread is already asked to stop must emit neither a size nor an error, and
    // must still delete itself when configured to; otherwise each load cancelled early would leak
    // a reader.
    void interruptedBeforeRun()
    {
        const QString path = writeFile(m_dir.path(), "i.png", encode(gradient(20, 20), "png"));
        // Made on the heap since it deletes itself. The QPointer turns null at that moment, which
        // is how the test sees the deletion without touching a dead object.
        QPointer<ImgReader> reader = new ImgReader(QSize(100, 100));
        ImgReader::ReaderConfig c;
        c.delete_after_run = true;
        reader->setConfig(c);
        int emitted = 0;
        // The direct connection matters: the receiver belongs to the main thread, so an automatic
        // one would queue the call, and the counter would still be 0 at the check even if the
        // signal had been emitted.
        connect(
            reader, &ImgReader::sigImageSize, this, [&] { ++emitted; }, Qt::DirectConnection);
        connect(
            reader, &ImgReader::sigImageLoadedErr, this, [&] { ++emitted; }, Qt::DirectConnection);
        QThread* t = QThread::create([&] {
            QThread::currentThread()->requestInterruption();
            reader->run(path);
        });
        t->start();
        QVERIFY(t->wait(30000));
        delete t;
        QCOMPARE(emitted, 0);
        // Polls while running the event loop, so a deletion deferred to the main thread gets its
        // chance to happen.
        QTRY_VERIFY_WITH_TIMEOUT(reader.isNull(), 10000);
    }
    // A JPEG not made by the test's own encoder, where the system has one; elsewhere the test is
    // skipped and not failed.
    void realJpegFromPackages()
    {
        const QString path = QStringLiteral("/usr/share/qt6/doc/global/template/images/Qt-header-bg.jpg");
        if (!QFile::exists(path))
            QSKIP("no JPEG from the Qt documentation package here");
        const Run r = read(path, QSize(800, 600), 0, 157286400);
        QVERIFY(r.errors.isEmpty());
        QVERIFY(!r.previews[0].isNull());
    }
};

GLIM_TEST_CLASS(ImgReaderTest)
#include "tst_imgreader.moc"
