// The EXIF reader and the camera raw reader's failure paths and suffix list.

#include "picturefixtures.h"
#include "support/testsupport.h"
#include "viewers/picture/libwrappers/exifwrapper.h"
#include "viewers/picture/libwrappers/rawwrapper.h"
#include "viewers/picture/raster/imgreader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace picfix;

// The tests write into one temporary directory that lives as long as this object. Each file needs
// a name of its own, above all not exif.jpg, which two tests read after it is written once.
class LibWrappersTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_exifPath;
    // The same bytes as the file at m_exifPath, kept so that exifSizeLimit can take the exact file
    // size from them.
    QByteArray m_exifJpeg;
private slots:
    void initTestCase()
    {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::red);
        // Each entry prepares a case for exifTags: a plain value, a value of blanks alone, and one
        // tag in both directories with different values, 300 and 72, so that the result shows
        // which one was taken.
        m_exifJpeg = jpegWithExif(img, {{EXIF_IFD_0, EXIF_TAG_MAKE, "Glim Camera"},
                                        {EXIF_IFD_0, EXIF_TAG_MODEL, "   "},
                                        {EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, {}, -1, 300},
                                        {EXIF_IFD_1, EXIF_TAG_X_RESOLUTION, {}, -1, 72}});
        m_exifPath = writeFile(m_dir.path(), "exif.jpg", m_exifJpeg);
    }
    void exifTags()
    {
        // The map starts with a foreign key to show that the reader replaces the contents and does
        // not add to them.
        QMap<QString, QString> out{{"stale", "x"}};
        // A limit of 0 means no limit: the file is not empty and is still read.
        exifwrapper::getImgExifInfo(m_exifPath, out, 0);
        QCOMPARE(out.value("Make"), QStringLiteral("Glim Camera"));
        QVERIFY(!out.contains("Model"));                           // only white space
        QCOMPARE(out.value("XResolution"), QStringLiteral("300")); // IFD 0 wins over IFD 1
        QVERIFY(!out.contains("stale"));
    }
    void exifSizeLimit()
    {
        QMap<QString, QString> out;
        // The limit is inclusive: a file of exactly that size is read, and with a limit one byte
        // lower it is refused.
        exifwrapper::getImgExifInfo(m_exifPath, out, quint64(m_exifJpeg.size()));
        QVERIFY(!out.isEmpty());
        // The map still holds the tags of the call before, so an empty result also shows that a
        // refused file clears it.
        exifwrapper::getImgExifInfo(m_exifPath, out, quint64(m_exifJpeg.size() - 1));
        QVERIFY(out.isEmpty());
    }
    void exifMissing()
    {
        QMap<QString, QString> out;
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // A picture without EXIF data and a path without a file end the same way, with an empty
        // map and no error to handle.
        exifwrapper::getImgExifInfo(writeFile(m_dir.path(), "plain.jpg", encode(img, "jpg")), out, 0);
        QVERIFY(out.isEmpty());
        exifwrapper::getImgExifInfo(m_dir.filePath("none.jpg"), out, 0);
        QVERIFY(out.isEmpty());
    }
    void rawSuffixList()
    {
        const QStringList s = glim_image::rawSuffixes();
        // Count, first and last entry are fixed here, so a change to the raw suffix list needs a
        // change to these lines too.
        QCOMPARE(s.size(), 41);
        QCOMPARE(s.first(), QStringLiteral("3fr"));
        QCOMPARE(s.last(), QStringLiteral("x3f"));
        QVERIFY(s.contains("nef") && s.contains("dng") && s.contains("cr3"));
    }
    void rawFailures()
    {
        // An empty file can be created but not opened as a raw picture. After the failed resetFile
        // the same reader must still answer the other calls, with an invalid size, an empty map
        // and a null image.
        const QString empty = writeFile(m_dir.path(), "empty.nef", QByteArray());
        RawImageReader reader(empty);
        QVERIFY(!reader.resetFile());
        QVERIFY(!reader.getSize().isValid());
        QVERIFY(reader.getInfo(true).isEmpty());
        QVERIFY(reader.readImage(QSize(10, 10)).isNull());
        QVERIFY(glim_image::rawInfo(m_dir.filePath("none.cr2"), true).isEmpty());
    }
    void rawDecode()
    {
        const QString path = writeFile(m_dir.path(), "shot.dng", makeDng(1));
        RawImageReader reader(path);
        QCOMPARE(reader.getSize(), QSize(64, 48));
        // With false the map holds the camera's make and model but no width; the keys are in lower
        // case, unlike the EXIF reader's "Make".
        const QMap<QString, QString> info = reader.getInfo(false);
        QCOMPARE(info.value("make"), QStringLiteral("Glim"));
        QCOMPARE(info.value("model"), QStringLiteral("TestCam"));
        QVERIFY(!info.contains("width"));
        // An invalid target size asks for the full picture.
        QCOMPARE(reader.readImage(QSize()).size(), QSize(64, 48));
        // Twice the target in both directions: half-size decode, then fitted into the target.
        const QImage half = reader.readImage(QSize(32, 24));
        QCOMPARE(half.size(), QSize(32, 24));
        // The aspect ratio is kept: 64x48 into 20x20 is scaled by 20/64, which gives 20 wide and
        // 48 * 20 / 64 = 15 high.
        QCOMPARE(reader.readImage(QSize(20, 20)).size(), QSize(20, 15));
        // No embedded thumbnail in this file.
        QVERIFY(reader.readThumbnail(QSize(10, 10)).isNull());

        // A quarter turn swaps the reported size; the full decode comes out turned.
        RawImageReader turned(writeFile(m_dir.path(), "turned.dng", makeDng(6)));
        QCOMPARE(turned.getSize(), QSize(48, 64));
        QCOMPARE(turned.readImage(QSize()).size(), QSize(48, 64));
    }
    void rawThroughPictureReader()
    {
        // The suffix is in capitals, so this run also depends on the raw check ignoring case.
        const QString path = writeFile(m_dir.path(), "reader.DNG", makeDng(1));
        ImgReader reader(QSize(32, 32));
        ImgReader::ReaderConfig c;
        // The reader lives on the stack, so it must not be deleted by its own run.
        c.delete_after_run = false;
        // This is 150 * 1024 * 1024, far above the size of the small test file, so the limit plays
        // no part in the first run.
        c.max_file_size = 157286400;
        reader.setConfig(c);
        // The spies must exist before run(), which emits its signals before it returns; the checks
        // below read them without an event loop.
        QSignalSpy size(&reader, &ImgReader::sigImageSize);
        QSignalSpy meta(&reader, &ImgReader::sigImageMeta);
        QSignalSpy loaded(&reader, &ImgReader::sigImageLoaded);
        QSignalSpy full(&reader, &ImgReader::sigImageLoadedFull);
        reader.run(path);
        QCOMPARE(size.at(0).at(0).toSize(), QSize(64, 48));
        using Meta = QMap<QString, QString>;
        QCOMPARE(meta.at(0).at(0).value<Meta>().value("make"), QStringLiteral("Glim"));
        // One run delivers two pictures: first the one fitted into the 32x32 target, 64x48
        // becoming 32x24, and through the other signal the full one.
        QCOMPARE(loaded.at(0).at(0).value<QImage>().size(), QSize(32, 24));
        QCOMPARE(full.at(0).at(0).value<QImage>().size(), QSize(64, 48));
        QCOMPARE(full.at(0).at(1).toBool(), false);

        // "Prefer Full Size" over the limit, without a thumbnail to fall back to: an empty error.
        ImgReader limited(QSize(32, 32));
        // The configuration of the first run is reused with two changes, so the different outcome
        // comes from the view style and the limit.
        c.view_style = 2;
        c.max_file_size = 10;
        limited.setConfig(c);
        QSignalSpy err(&limited, &ImgReader::sigImageLoadedErr);
        limited.run(path);
        QCOMPARE(err.count(), 1);
        QVERIFY(err.at(0).at(0).toString().isEmpty());
    }
    void rawSuffixRoutesToRawReader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("extra");
        // The two rows cover the two ways to the raw reader: a built-in suffix, here in capitals,
        // and a suffix named in the configuration.
        QTest::newRow("capital raw suffix") << "shot.NEF" << QStringList();
        QTest::newRow("extra suffix") << "shot.xyz" << QStringList{"xyz"};
    }
    void rawSuffixRoutesToRawReader()
    {
        // A PNG under a raw suffix is read by the raw reader, which refuses it with an empty error text.
        QFETCH(QString, name);
        QFETCH(QStringList, extra);
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::green);
        // The content is a valid PNG that an ordinary decode could load. An error and no loaded
        // picture therefore show that the suffix, not the content, chose the reader.
        const QString path = writeFile(m_dir.path(), name, encode(img, "png"));
        ImgReader reader(QSize(100, 100));
        ImgReader::ReaderConfig c;
        c.delete_after_run = false;
        c.raw_extra_suffixes = extra;
        reader.setConfig(c);
        QSignalSpy err(&reader, &ImgReader::sigImageLoadedErr);
        QSignalSpy loaded(&reader, &ImgReader::sigImageLoaded);
        reader.run(path);
        QCOMPARE(err.count(), 1);
        QVERIFY(err.at(0).at(0).toString().isEmpty());
        QCOMPARE(loaded.count(), 0);
    }
};

GLIM_TEST_CLASS(LibWrappersTest)
#include "tst_libwrappers.moc"
