// The picture viewer's suffix lists, user rules, view types, the APNG and WebP sniffing and the widget colours.

#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "viewers/picture/imgvar.h"
#include "viewers/picture/libwrappers/rawwrapper.h"

#include "picturefixtures.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The function-local static runs its lambda on the first call and returns the same helper
// afterwards, so the tests of this class share one settings state. The stores are pointed at files
// under the test's private root inside the lambda, so no caller gets the helper before that is
// done.
SettingsHelper* settings()
{
    static SettingsHelper* s = [] {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        const QString dir = glimtest::privateRoot() + QStringLiteral("/imgvar-settings");
        QDir().mkpath(dir);
        h->loadStoresFrom(dir + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, dir + QStringLiteral("/config.ini")});
        return h;
    }();
    return s;
}

QByteArray pngHead()
{
    // The length is given, so the array holds exactly the eight signature bytes. The escape \x89
    // ends at P because P is not a hex digit.
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

QByteArray chunk(const char* type, int payload)
{
    // The payload is a run of 'x' and carries no meaning; the scan tests depend on a chunk's type,
    // its length and its place in the stream.
    return picfix::pngChunk(type, QByteArray(payload, 'x'));
}

// Builds the start of a WebP file: "RIFF" at offset 0, a zeroed size at 4, "WEBP" at 8, the first
// chunk's type at 12, its zeroed size at 16 and the flags byte at 20. The type must have four
// characters, with the blank in "VP8 " counted, or the flags byte moves.
QByteArray webpHead(const char* first, quint8 flags, int size = 32)
{
    QByteArray b = QByteArray("RIFF") + QByteArray(4, '\0') + "WEBP" + first + QByteArray(4, '\0');
    b += char(flags);
    // The header is 21 bytes long before padding. With size 20 the difference is -1, which qMax
    // turns into no padding, and left() then cuts off the flags byte.
    b += QByteArray(qMax(0, size - int(b.size())), '\0');
    return b.left(size);
}

} // namespace

class ImgVarTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row. Without it the rules that
    // userExtras and userExclusions leave in the shared settings would change the lists later
    // tests see.
    void init()
    {
        settings()->setIni("Image/raw_extra_support", QString());
        settings()->setIni("Image/exclude", QString());
    }

    void builtInLists()
    {
        const QStringList stat = glim_image::staticSuffixes();
        const QStringList all = glim_image::supportedSuffixes();
        // Animated, vector and icon suffixes stay out of the still list, yet must turn up in the
        // full list exactly once.
        for (const char* s : {"gif", "apng", "svg", "ico", "cur", "icns"}) {
            QVERIFY2(!stat.contains(QLatin1String(s)), s);
            QCOMPARE(all.count(QLatin1String(s)), 1);
        }
        QVERIFY(stat.contains(QStringLiteral("png")));
        QVERIFY(stat.contains(QStringLiteral("jpg")));
        for (const QString& raw : glim_image::rawSuffixes())
            QVERIFY2(stat.contains(raw), qPrintable(raw));
        QStringList sorted = all;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(all, sorted);
        // The stored default (an empty string) becomes an empty list once read.
        QCOMPARE(settings()->getIni("Image/raw_extra_support").toStringList(), QStringList());
    }

    // The formats come from the plug-ins' metadata, so listing them at start loads no plug-in; the list is still the
    // one QImageReader gives after loading them all.
    void readableFormatsMatchTheReader()
    {
        QStringList reader;
        for (const QByteArray& f : QImageReader::supportedImageFormats())
            reader << QString::fromLatin1(f).toLower();
        // Lower-casing can make two names equal, so duplicates are removed after it. Sorting is
        // needed because comparing two lists also compares their order.
        reader.removeDuplicates();
        reader.sort();
        QCOMPARE(glim_image::readableImageFormats(), reader);
        // Two empty lists would pass the comparison above; this line rules that out.
        QVERIFY(reader.contains(QStringLiteral("jpeg")));
    }

    void viewTypes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("type");
        // The expected numbers group the suffixes: 3 for gif and apng, 4 for svg, 6 for icons and
        // cursors, 5 for still pictures including camera raw, and 0 for an unknown or empty
        // suffix. The rows in capitals show that case does not matter.
        QTest::newRow("gif") << "gif" << 3;
        QTest::newRow("GIF upper") << "GIF" << 3;
        QTest::newRow("apng") << "apng" << 3;
        QTest::newRow("svg") << "Svg" << 4;
        QTest::newRow("compressed svg") << "svgz" << 4;
        QTest::newRow("ico") << "ico" << 6;
        QTest::newRow("cur") << "CUR" << 6;
        QTest::newRow("icns") << "icns" << 6;
        QTest::newRow("png") << "png" << 5;
        QTest::newRow("camera raw") << "NEF" << 5;
        QTest::newRow("text") << "txt" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void viewTypes()
    {
        QFETCH(QString, suffix);
        QFETCH(int, type);
        QCOMPARE(glim_image::viewTypeForSuffix(suffix), type);
    }

    void userExtras()
    {
        const QString builtinRaw = glim_image::rawSuffixes().first().toUpper();
        // Three entries that need tidying: a built-in suffix in upper case, an empty string, and a
        // new suffix with blanks and mixed case. Of these, "myraw" alone may remain.
        settings()->setIni("Image/raw_extra_support", QStringList{builtinRaw, QString(), QStringLiteral("  MyRaW ")});
        QStringList stat = glim_image::staticSuffixes();
        QCOMPARE(stat.count(QStringLiteral("myraw")), 1);
        // contains() is case-sensitive here, so this checks that the upper-case entry was not
        // added. The lower-case form is still in the list as a built-in.
        QVERIFY(!stat.contains(builtinRaw));
        // The setting itself reads back tidied as well, not just the list made from it.
        QCOMPARE(settings()->getIni("Image/raw_extra_support").toStringList(), QStringList{"myraw"});
        QCOMPARE(glim_image::viewTypeForSuffix(u"MYRAW"), 5);

        // "gif" as an extra lands among the still suffixes, so registration lists it twice; it stays animated.
        settings()->setIni("Image/raw_extra_support", QStringList{"gif"});
        QVERIFY(glim_image::staticSuffixes().contains(QStringLiteral("gif")));
        QCOMPARE(glim_image::supportedSuffixes().count(QStringLiteral("gif")), 2);
        QCOMPARE(glim_image::viewTypeForSuffix(u"gif"), 3);
    }

    void userExclusions()
    {
        // "PNG" matches the built-in png despite its case. The suffix that no list knows is
        // dropped from the rule, so the setting reads back as "png" alone.
        settings()->setIni("Image/exclude", QStringList{"PNG", "nosuchsuffix"});
        const QStringList all = glim_image::supportedSuffixes();
        QVERIFY(!all.contains(QStringLiteral("png")));
        QVERIFY(all.contains(QStringLiteral("jpg")));
        QCOMPARE(settings()->getIni("Image/exclude").toStringList(), QStringList{"png"});
    }

    void apngScan_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("apng");
        QTest::addColumn<bool>("ranOut");
        const QByteArray ihdr = chunk("IHDR", 13);
        // Whichever of acTL and IDAT comes first settles the answer, so the next row, with the two
        // swapped, expects false. ranOut is true where the data ends before anything is settled.
        QTest::newRow("acTL first") << pngHead() + ihdr + chunk("acTL", 8) + chunk("IDAT", 4) << true << false;
        QTest::newRow("IDAT first") << pngHead() + ihdr + chunk("IDAT", 4) + chunk("acTL", 8) << false << false;
        QTest::newRow("IEND") << pngHead() + ihdr + chunk("IEND", 0) << false << false;
        // left(20) applies to the last chunk alone: 4 length bytes, 4 type bytes and 12 of the 40
        // payload bytes remain, so its end lies outside the data.
        QTest::newRow("truncated") << pngHead() + ihdr + chunk("tEXt", 40).left(20) << false << true;
        QTest::newRow("no chunks") << pngHead() << false << true;
        // Data without the PNG signature is a settled no, even when it is only three bytes long,
        // so ranOut is false in this row and the next.
        QTest::newRow("not png") << QByteArray("GIF89a0123456789") << false << false;
        QTest::newRow("short") << QByteArray("\x89PN") << false << false;
        // Adding the 12 bytes of chunk framing and the 8 of the signature to 0xFFFFFFF0 gives
        // 0x100000004, which is 4 in 32 bits. The length has to count as running past the data,
        // not as a step back into it.
        QTest::newRow("huge length") << pngHead() + picfix::be32(0xFFFFFFF0u) + "tEXt" << false << true;
    }
    void apngScan()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, apng);
        QFETCH(bool, ranOut);
        // Starting from the opposite value makes the test fail if the scan leaves the flag
        // unwritten.
        bool out = !ranOut;
        QCOMPARE(glim_image::scanApngChunks(head, &out), apng);
        QCOMPARE(out, ranOut);
    }

    void apngFiles()
    {
        QTemporaryDir dir(glimtest::privateRoot() + QStringLiteral("/apngXXXXXX"));
        const QByteArray ihdr = chunk("IHDR", 13);
        // A long first chunk leaves the scan window without a decision: large files go to the animated decoder.
        const QString big = picfix::writeFile(
            dir.path(), "big.png", pngHead() + ihdr + chunk("zTXt", 70000) + chunk("IDAT", 4) + chunk("IEND", 0));
        // The file has no acTL chunk, so true means "undecided" here, not that an animation was
        // found.
        QVERIFY(glim_image::isApngFile(big));
        // The scan runs out here too, as the chunk claims 60000 bytes and the file stops before
        // them. But the whole file is 8 + 25 + 30000 = 30033 bytes, with nothing further to read,
        // and the answer is then no.
        const QString small =
            picfix::writeFile(dir.path(), "small.png", pngHead() + ihdr + chunk("zTXt", 60000).left(30000));
        QVERIFY(!glim_image::isApngFile(small));
        const QString real = picfix::writeFile(
            dir.path(), "anim.png",
            picfix::makeApng(QSize(4, 4),
                             {{picfix::solid(QSize(4, 4), Qt::red)}, {picfix::solid(QSize(4, 4), Qt::blue)}}, 0));
        QVERIFY(glim_image::isApngFile(real));
        const QString still =
            picfix::writeFile(dir.path(), "still.png", picfix::encode(picfix::solid(QSize(4, 4), Qt::red), "png"));
        QVERIFY(!glim_image::isApngFile(still));
        QVERIFY(!glim_image::isApngFile(dir.filePath("missing.png")));
    }

    void webpHeader_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("animated");
        QTest::newRow("animated VP8X") << webpHead("VP8X", 0x02) << true;
        // 0x02 is the animation bit and 0x10 the alpha bit; 0x12 sets both, so the flag has to be
        // tested as a bit and not by equality.
        QTest::newRow("animated plus alpha") << webpHead("VP8X", 0x12) << true;
        QTest::newRow("flag clear") << webpHead("VP8X", 0x10) << false;
        // Byte 20 is 0x02 here as well, but it is a flags byte only in a VP8X chunk.
        QTest::newRow("lossy VP8") << webpHead("VP8 ", 0x02) << false;
        QTest::newRow("20 bytes") << webpHead("VP8X", 0x02, 20) << false;
        // With the flags at offset 20, 21 bytes is the shortest header that can give a yes.
        QTest::newRow("21 bytes") << webpHead("VP8X", 0x02, 21) << true;
        QTest::newRow("not riff") << QByteArray("RIFX") + webpHead("VP8X", 0x02).mid(4) << false;
    }
    void webpHeader()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, animated);
        QCOMPARE(glim_image::isAnimatedWebpHeader(head), animated);
    }

    // The first check needs a process in which updateColors has not run yet, so a test that calls
    // it earlier would break this one.
    void colours()
    {
        // Before any theme update the table is empty.
        QVERIFY(!glim_image::color::getColor(glim_image::color::CK_MinimapMask).isValid());
        glim_image::color::updateColors(1);
        QCOMPARE(glim_image::color::getColor(glim_image::color::CK_MinimapBackground), QColor(0, 0, 0, 70));
        QCOMPARE(glim_image::color::getColor(glim_image::color::CK_MinimapMask), QColor(0, 0, 0, 170));
        QVERIFY(glim_image::color::getColor(glim_image::color::CK_MinimapBorder).isValid());
        // A key without a colour gives an invalid QColor.
        QVERIFY(!glim_image::color::getColor(glim_image::color::ColorKey(9)).isValid());
    }
};

GLIM_TEST_CLASS(ImgVarTest)
#include "tst_imgvar.moc"
