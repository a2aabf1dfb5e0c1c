// ICO, CUR and ICNS containers: directory entries, labels, metadata, the current picture and the run-length planes.

#include "picturefixtures.h"
#include "support/testsupport.h"
#include "viewers/picture/icnsreader.h"
#include "viewers/picture/pictureimagelist.h"
#include "viewers/picture/picworker.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace picfix;

namespace {
// Builds small icon files in memory and checks the list read from them: which pictures are kept,
// which is current, and the labels and metadata. Most tests go through loadPictureImageList, which
// takes a path, while others call the ICO or ICNS reader directly or run the worker on top. The
// run-length decoder of ICNS planes has a table of its own. Declared sizes often differ from the
// decoded ones on purpose, to show which of them each result follows.
QImage picture(int w, int h, QColor c = Qt::red)
{
    return solid(QSize(w, h), c);
}
} // namespace

class IconContainersTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
private slots:
    // The numbers after each picture are the width, height, bit depth and colour count for its
    // directory entry; they need not agree with the picture.
    void icoEntries()
    {
        // 16x16 8-bit, 32x32 32-bit, 32x32 8-bit: the deeper of the two largest wins.
        const QByteArray ico = makeIco(
            {{picture(16, 16), 16, 16, 8, 0}, {picture(32, 32), 32, 32, 32, 0}, {picture(32, 32), 32, 32, 8, 0}});
        const QString path = writeFile(m_dir.path(), "three.ico", ico);
        const PictureImageList list = glim_image::loadPictureImageList(path);
        QCOMPARE(list.images.size(), 3);
        // Entries 1 and 2 are both 32x32, so depth decides: 32 bits beat 8.
        QCOMPARE(list.currentIndex, 1);
        QVERIFY(list.images[1].isCurrent);
        QVERIFY(!list.images[0].isCurrent);
        QCOMPARE(list.images[0].label, QStringLiteral("16x16 8-bit"));
        QCOMPARE(list.meta.value("format"), QStringLiteral("ICO"));
        QCOMPARE(list.meta.value("image_count"), QStringLiteral("3"));
        QCOMPARE(list.meta.value("embedded_sizes"), QStringLiteral("16x16, 32x32, 32x32"));
        QCOMPARE(list.images[2].sourcePath, path);
    }
    void icoZeroMeans256AndTies()
    {
        // A directory of 0 x 0 declares 256 x 256 whatever the picture is; equal entries keep the first.
        const QByteArray ico =
            makeIco({{picture(48, 48), 0, 0, 32, 0}, {picture(48, 48), 0, 0, 32, 0}, {picture(8, 8), 8, 8, 0, 16}});
        PictureImageList list;
        QVERIFY(glim_image::readIcoImages(list, writeFile(m_dir.path(), "zero.ico", ico)));
        // The decoded picture is 48 x 48; declaredSize and the label follow the directory instead.
        QCOMPARE(list.images[0].declaredSize, QSize(256, 256));
        QCOMPARE(list.images[0].label, QStringLiteral("256x256 32-bit"));
        // A depth of 0 is unknown and leaves the label without its "-bit" part.
        QCOMPARE(list.images[2].label, QStringLiteral("8x8"));
        QCOMPARE(list.images[2].colorCount, 16);
        QCOMPARE(list.currentIndex, 0);
        QCOMPARE(list.meta.value("embedded_sizes"), QStringLiteral("256x256, 256x256, 8x8"));
    }
    void cursorLabels()
    {
        // Type 2 makes this a cursor. There the directory field that holds an icon's bit depth is
        // a hotspot coordinate, so the 5 must show up neither as bitDepth nor in the label.
        const QByteArray cur = makeIco({{picture(32, 32), 32, 32, 5, 0}}, 2);
        PictureImageList list;
        QVERIFY(glim_image::readIcoImages(list, writeFile(m_dir.path(), "arrow.cur", cur)));
        QCOMPARE(list.meta.value("format"), QStringLiteral("CUR"));
        QCOMPARE(list.images[0].bitDepth, 0);
        QCOMPARE(list.images[0].label, QStringLiteral("32x32"));
    }
    void brokenEntryLeavesGap()
    {
        QByteArray ico = makeIco(
            {{picture(16, 16), 16, 16, 32, 0}, {picture(24, 24), 24, 24, 32, 0}, {picture(32, 32), 32, 32, 32, 0}});
        // Spoil the second picture's PNG signature.
        const quint32 off = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(ico.constData()) + 6 + 16 + 12);
        // The offset was read from byte 6 + 16 + 12 = 34, in the second directory entry. Bytes 1
        // and 2 of a PNG are the letters P and N; without them the data is no longer taken for a
        // PNG.
        ico[off + 1] = 'X';
        ico[off + 2] = 'X';
        const PictureImageList list = glim_image::loadPictureImageList(writeFile(m_dir.path(), "gap.ico", ico));
        QCOMPARE(list.images.size(), 2);
        QCOMPARE(list.images[0].index, 0);
        // index keeps the position in the file's directory, so it runs 0, 2 while the list itself
        // has no hole. Don't use it to subscript images.
        QCOMPARE(list.images[1].index, 2);
        QCOMPARE(list.meta.value("image_count"), QStringLiteral("2"));
        QCOMPARE(list.meta.value("embedded_sizes"), QStringLiteral("16x16, 32x32"));
    }
    void badIcoHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray head(6, '\0');
        head[2] = 1;
        head[4] = 1;
        // The header promises one entry, but the file ends before the directory.
        QTest::newRow("header only") << head;
        QByteArray reserved = makeIco({{picture(8, 8), 8, 8, 32, 0}});
        reserved[0] = 1;
        QTest::newRow("reserved") << reserved;
        QByteArray type = makeIco({{picture(8, 8), 8, 8, 32, 0}});
        // 1 is an icon and 2 a cursor; 3 is neither.
        type[2] = 3;
        QTest::newRow("type") << type;
        QByteArray count = makeIco({{picture(8, 8), 8, 8, 32, 0}});
        count[4] = 0;
        QTest::newRow("no entries") << count;
        QTest::newRow("empty") << QByteArray();
        // The length is given because the bytes contain zeros, at which a plain string would end.
        QTest::newRow("short") << QByteArray("\0\0\1", 3);
    }
    void badIcoHeaders()
    {
        QFETCH(QByteArray, bytes);
        const PictureImageList list = glim_image::loadPictureImageList(writeFile(m_dir.path(), "bad.ico", bytes));
        QVERIFY(!list.hasCurrent());
        QVERIFY(list.images.isEmpty());
        // A refused file leaves no metadata either, not even the format.
        QVERIFY(list.meta.isEmpty());
    }
    void missingFile() { QVERIFY(!glim_image::loadPictureImageList(m_dir.filePath("none.ico")).hasCurrent()); }

    void unpackChannel_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("consumed");
        // 0x80 does nothing and is skipped; 0x00 then announces one literal byte, 07. All three
        // input bytes are consumed for one byte of output.
        QTest::newRow("skip 0x80") << QByteArray("\x80\x00\x07", 3) << 1 << QByteArray("\x07", 1) << true << 3;
        // From 0x81 up, the next byte is repeated 257 - n times: 0xff is 255, so two.
        QTest::newRow("run of two") << QByteArray("\xff\x09", 2) << 2 << QByteArray("\x09\x09", 2) << true << 2;
        // 0x81 stands for a run of 128, past the 3 bytes expected. The decoder fails rather than
        // cutting the run short.
        QTest::newRow("run too long") << QByteArray("\x81\x09", 2) << 3 << QByteArray() << false << 0;
        QByteArray lit(129, 'a');
        // Below 0x80, n + 1 literal bytes follow: 0x7f takes the most, 128, and with the control
        // byte 129 are consumed.
        lit[0] = 0x7f;
        QTest::newRow("literal 128") << lit << 128 << QByteArray(128, 'a') << true << 129;
        // 0x03 promises four literals, but only one is there.
        QTest::newRow("literal cut") << QByteArray("\x03\x01", 2) << 4 << QByteArray() << false << 0;
        QTest::newRow("run without value") << QByteArray("\xfe", 1) << 3 << QByteArray() << false << 0;
    }
    void unpackChannel()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, expected);
        QFETCH(QByteArray, output);
        QFETCH(bool, ok);
        QFETCH(int, consumed);
        QByteArray out;
        // Starts at a value no row expects, so the decoder must set it on failure too, to 0.
        qsizetype used = -1;
        QCOMPARE(glim_image::unpackIcnsChannel(input, 0, expected, out, used), ok);
        QCOMPARE(out, output);
        QCOMPARE(int(used), consumed);
    }

    void icnsStreamsAndPlanes()
    {
        // ic08 holds a PNG stream, is32 768 raw bytes (three 256-byte planes) with an s8mk mask.
        const QByteArray png = encode(picture(256, 256, Qt::blue), "png");
        // 768 bytes is exactly 3 * 16 * 16, the size at which the planes are taken as raw and not
        // as run-length data. They come in the order red, green, blue, which the pixel checked
        // below confirms.
        QByteArray planes = QByteArray(256, char(10)) + QByteArray(256, char(20)) + QByteArray(256, char(30));
        QByteArray mask(256, char(200));
        const QByteArray file = icnsFile({icnsElement("ic08", png), icnsElement("is32", planes),
                                          icnsElement("s8mk", mask), icnsElement("ICN#", QByteArray(256, 'x'))});
        // The extension is in capitals, so the match must ignore case.
        const QString path = writeFile(m_dir.path(), "app.ICNS", file);
        const PictureImageList list = glim_image::loadPictureImageList(path);
        // The ICN# element is passed over, and the mask becomes the alpha of the is32 picture
        // instead of a picture of its own.
        QCOMPARE(list.images.size(), 2);
        QCOMPARE(list.currentIndex, 0);
        QVERIFY(list.images[0].isCurrent);
        QCOMPARE(list.meta.value("format"), QStringLiteral("ICNS"));
        QCOMPARE(list.meta.value("image_count"), QStringLiteral("2"));
        QCOMPARE(list.images[1].label, QStringLiteral("16x16"));
        QCOMPARE(list.images[1].bitDepth, 32);
        const QRgb px = list.images[1].image.pixel(3, 3);
        QCOMPARE(qRed(px), 10);
        QCOMPARE(qGreen(px), 20);
        QCOMPARE(qBlue(px), 30);
        QCOMPARE(qAlpha(px), 200);
        QVERIFY(!list.images[0].declaredSize.isValid());
    }
    void icnsDeclaredSizeAndPrefix()
    {
        // ic07 declares 128 but holds a 256 picture; it32 skips 4 bytes; il32 without mask is opaque.
        const QByteArray big = encode(picture(256, 256), "png");
        QByteArray rle;
        // Each plane is 128 runs of two bytes, 256 bytes that unpack to 128 * 128. The planes hold
        // 0, 50 and 100, so the blue value read below is 100 only if all three were split at the
        // right places.
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 128; ++i) // 128 runs of 128 bytes make one 16384-byte plane
                rle += QByteArray("\x81", 1) + char(c * 50);
        }
        const QByteArray it32 = QByteArray(4, '\0') + rle;
        const QByteArray il32 = QByteArray(1024, char(1)) + QByteArray(1024, char(2)) + QByteArray(1024, char(3));
        PictureImageList list;
        QVERIFY(glim_image::readIcnsData(list,
                                         icnsFile({icnsElement("ic07", big), icnsElement("it32", it32),
                                                   icnsElement("il32", il32), icnsElement("l8mk", "short")}),
                                         "x.icns"));
        QCOMPARE(list.images.size(), 3);
        QCOMPARE(list.images[0].declaredSize, QSize(128, 128));
        // The label gives the decoded size, whereas embedded_sizes below gives the declared
        // 128x128.
        QCOMPARE(list.images[0].label, QStringLiteral("256x256"));
        QCOMPARE(list.meta.value("embedded_sizes"), QStringLiteral("128x128, 128x128, 32x32"));
        QCOMPARE(list.images[1].image.size(), QSize(128, 128));
        QCOMPARE(qBlue(list.images[1].image.pixel(5, 5)), 100);
        // The l8mk element has 5 bytes where 32 * 32 = 1024 are needed; it is ignored and the
        // picture stays opaque.
        QCOMPARE(qAlpha(list.images[2].image.pixel(0, 0)), 255);
    }
    void icnsWalkStopsAtBadLength()
    {
        QByteArray planes = QByteArray(768, char(5));
        // An element's length includes its own 8-byte header, so 4 is impossible and gives no way
        // to find the next element.
        QByteArray bad = QByteArray("is32") + be32(4);
        const QByteArray file =
            icnsFile({icnsElement("is32", planes)}) + bad + icnsElement("ih32", QByteArray(6912, 1));
        PictureImageList list;
        QVERIFY(glim_image::readIcnsData(list, file, "y.icns"));
        // What was read before the bad length is kept, and the ih32 element after it must not
        // appear.
        QCOMPARE(list.images.size(), 1);
        // Only classic low-depth icons: nothing decodes.
        QVERIFY(!glim_image::readIcnsData(
            list, icnsFile({icnsElement("ics8", QByteArray(256, 1)), icnsElement("ICN#", QByteArray(256, 1))}),
            "z.icns"));
        // The list still held a picture from the call above, so a failed read must also clear what
        // was there.
        QVERIFY(list.images.isEmpty());
        QVERIFY(!glim_image::readIcnsData(list, QByteArray("icnx1234"), "w.icns"));
    }

    void icoWorkerReportsLargest()
    {
        const QByteArray ico = makeIco(
            {{picture(16, 16), 16, 16, 32, 0}, {picture(40, 30), 40, 30, 32, 0}, {picture(30, 40), 30, 40, 32, 0}});
        const QString path = writeFile(m_dir.path(), "w.ico", ico);
        // Made on the heap, since the worker may delete itself after its run.
        auto* worker = new PicWorkerIco;
        worker->setPath(path);
        QSignalSpy spy(worker, &PicWorker::sigLoadFinished);
        // Called directly, without a thread, so the signal has reached the spy by the time this
        // returns.
        worker->run();
        QCOMPARE(spy.count(), 1);
        const PicLoadResult r = spy.at(0).at(0).value<PicLoadResult>();
        QVERIFY(r.ok);
        // 40 x 30 and 30 x 40 have the same area, 1200 pixels; the earlier entry is reported.
        QCOMPARE(r.imageSize, QSize(40, 30));
        QCOMPARE(r.viewerSize, QSize(40, 30));
        QCOMPARE(r.source.value<PictureImageList>().images.size(), 3);
        QCOMPARE(r.meta.value("image_count"), QStringLiteral("3"));
        // No event loop runs here, so a pending deleteLater is carried out by hand; otherwise the
        // worker could outlive the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void realIconsFromPackages()
    {
        const QString path = QStringLiteral("/usr/share/clang/scan-view-14/share/bugcatcher.ico");
        // The icon is there only on machines with that package, so its absence is a skip and not a
        // failure.
        if (!QFile::exists(path))
            QSKIP("no icon from the clang tools package here");
        const PictureImageList list = glim_image::loadPictureImageList(path);
        QVERIFY(list.hasCurrent());
        QVERIFY(!list.currentItem()->image.isNull());
    }
};

GLIM_TEST_CLASS(IconContainersTest)
#include "tst_iconcontainers.moc"
