// The plug-in ZIP's listing read as it streams: split anywhere, it gives what the whole listing gives, accepted or
// refused; letters outside ASCII that fold into ASCII ones count in every rule that ignores letter case; the forms of
// the listed sizes and checksums.
#include "support/testsupport.h"
#include "zipreaderkit.h"
#include "ziptestkit.h"

#include "plugins/pluginziplisting.h"
#include "plugins/pluginzipreader.h"
#include "services/sevenziprunner.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using glim_plugin::PluginZipReader;
using glim_plugin::ZipEntry;
using glim_plugin::ZipInventory;
using glim_plugin::ZipListingParser;

namespace {

const QString kKelvin = QString(QChar(0x212a)); // folds to k
const QString kLongS = QString(QChar(0x17f));   // folds to s

struct Parsed {
    bool ok = false;
    QString error;
    ZipInventory inventory;
};

// The listing through one parser, in pieces of the sizes `pieceSize` gives.
template <typename PieceSize> Parsed streamed(const QByteArray& listing, PieceSize pieceSize)
{
    ZipListingParser parser;
    Parsed p;
    p.ok = true;
    for (qsizetype from = 0; p.ok && from < listing.size();) {
        const qsizetype n = qMin(pieceSize(), listing.size() - from);
        p.ok = parser.feed(QByteArrayView(listing).sliced(from, n));
        from += n;
    }
    p.ok = p.ok && parser.finish(&p.inventory);
    p.error = p.ok ? QString() : parser.error();
    return p;
}

Parsed whole(const QByteArray& listing)
{
    Parsed p;
    p.ok = PluginZipReader::parseInventory(listing, &p.inventory, &p.error);
    return p;
}

QByteArray entryBlock(const QByteArray& path, const QByteArray& more = "Size = 1\n")
{
    return "Path = " + path + "\n" + more + "\n";
}

} // namespace

class TestPluginZipListing : public QObject {
    Q_OBJECT
private slots:
    // Real 7-Zip listings and hand-made ones, fed byte by byte and in random pieces (cutting multi-byte characters,
    // line ends and the "----------" line): the same inventory, or the same refusal, as the whole at once.
    void streamedAsWhole_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QString>("error");
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(ziptest::makeZip(zip, {{"P/", {}},
                                       {"P/plugin.json", ziptest::kManifest},
                                       {QStringLiteral("P/d\u00e9j\u00e0/\u65e5\u672c.txt"), "x"},
                                       {QStringLiteral("P/\U0001F600/a"), "yy"},
                                       {"P/empty", {}}}));
        QProcess lister;
        lister.setStandardInputFile(QProcess::nullDevice());
        lister.start(glim_core::sevenzip::program(), {"l", "-slt", "-sccUTF-8", "-spd", "-tzip", "--", zip});
        QVERIFY(lister.waitForFinished(60000) && lister.exitCode() == 0);
        const QByteArray real = lister.readAllStandardOutput();
        QVERIFY(real.contains("Path = P/d\xc3\xa9j\xc3\xa0/"));
        QTest::newRow("7-Zip's listing") << real << "";
        QByteArray crlf = real;
        crlf.replace("\n", "\r\n");
        QTest::newRow("line ends with carriage returns") << crlf << "";
        QTest::newRow("no line feed at the end") << real.trimmed() + "\nPath = P/last"
                                                 << "";
        QTest::newRow("refused after some entries")
            << real + "\nPath = P/link\nAttributes = A lrwxrwxrwx\n\n" + entryBlock("P/after")
            << "ZIP link entries (symlinks or reparse points) are not supported.";
        // Byte order marks and broken UTF-8 decode as in the whole text: one at the start is dropped, later ones
        // stay (in a name, or before a key, which then is none), and broken sequences become replacement characters
        // where the whole text has them.
        QTest::newRow("marks and broken sequences")
            << QByteArray("\xef\xbb\xbfx\n----------\n") + entryBlock("plugin.json") +
                   entryBlock("\xef\xbb\xbfplugin.json") + "\xef\xbb\xbfPath = not/an/entry\n" +
                   entryBlock("a\xe2\x82") + entryBlock("b\xff\xc3") + "Path = \xe2\x82\xac\xf0\x9f"
            << "";
        QTest::newRow("duplicate by broken sequences") << QByteArray("----------\n") + entryBlock("plugin.json") +
                                                              entryBlock("a\xe2\x82") + entryBlock("a\xff\xfe")
                                                       << QStringLiteral("Duplicate ZIP destination: a\ufffd\ufffd");
    }
    void streamedAsWhole()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QString, error);
        const Parsed all = whole(listing);
        QCOMPARE(all.error, error);
        QCOMPARE(all.ok, error.isEmpty());
        if (all.ok)
            QVERIFY(all.inventory.entries.size() >= 3);
        const Parsed bytes = streamed(listing, [] { return qsizetype(1); });
        QCOMPARE(bytes.error, all.error);
        QCOMPARE(bytes.inventory.entries, all.inventory.entries);
        QCOMPARE(bytes.inventory.manifestPath, all.inventory.manifestPath);
        QCOMPARE(bytes.inventory.rootFolder, all.inventory.rootFolder);
        QRandomGenerator random(7);
        for (int round = 0; round < 20; ++round) {
            const Parsed pieces = streamed(listing, [&random] { return qsizetype(random.bounded(1, 12)); });
            QCOMPARE(pieces.error, all.error);
            QCOMPARE(pieces.inventory.entries, all.inventory.entries);
        }
    }

    // What the parser keeps of a listing it reads: its first 64 KiB, where 7-Zip names a damaged archive's fault, and
    // the count of bytes; a refused listing reads nothing more.
    void headAndSize()
    {
        ZipListingParser parser;
        const QByteArray header = "ERRORS:\nUnexpected end of archive\n\n----------\n";
        QVERIFY(parser.feed(header));
        const QByteArray filler(ZipListingParser::kHeadBytes, '\n');
        QVERIFY(parser.feed(filler));
        QCOMPARE(parser.size(), header.size() + filler.size());
        QCOMPARE(parser.head().size(), ZipListingParser::kHeadBytes);
        QVERIFY(parser.head().startsWith(header));
        QCOMPARE(PluginZipReader::listingErrorText(parser.head(), 2), QStringLiteral("Unexpected end of archive"));
        QVERIFY(!parser.feed("Encrypted = +\n"));
        QVERIFY(!parser.feed(entryBlock("plugin.json")));
        ZipInventory inventory;
        inventory.manifestPath = "x";
        QVERIFY(!parser.finish(&inventory));
        QCOMPARE(parser.error(), QStringLiteral("Encrypted ZIP entries are not supported."));
        QVERIFY(inventory.entries.isEmpty() && inventory.manifestPath.isEmpty());
    }

    // Letters outside ASCII that fold into ASCII ones (the Kelvin sign into k, the long s into s) count wherever
    // letter case is ignored: destinations that differ only so are duplicates, a manifest named so is one, and a
    // device name spelled so is reserved.
    void foldingOutsideAscii_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("manifest");
        QTest::newRow("Kelvin sign duplicates k") << QStringList{"plugin.json", "a/k.txt", "a/" + kKelvin + ".txt"}
                                                  << "Duplicate ZIP destination: a/" + kKelvin + ".txt"
                                                  << "";
        QTest::newRow("upper case duplicates the Kelvin sign")
            << QStringList{"plugin.json", "Dir/" + kKelvin, "dir/K"} << "Duplicate ZIP destination: dir/K"
            << "";
        QTest::newRow("long s names the manifest") << QStringList{"P/plugin.j" + kLongS + "on", "P/x"} << ""
                                                   << "P/plugin.j" + kLongS + "on";
        QTest::newRow("long s makes a second manifest") << QStringList{"plugin.json", "docs/PLUGIN.J" + kLongS + "ON"}
                                                        << "ZIP archive contains multiple plugin manifests."
                                                        << "";
        QTest::newRow("Kelvin sign in a device name")
            << QStringList{"plugin.json", "x/cloc" + kKelvin + "$.txt"}
            << "ZIP entry contains an unsafe path component: x/cloc" + kKelvin + "$.txt"
            << "";
        QTest::newRow("accented letters are names")
            << QStringList{"plugin.json", QStringLiteral("c\u00f3n"), QStringLiteral("con\u00e9")} << ""
            << "plugin.json";
    }
    void foldingOutsideAscii()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, error);
        QFETCH(QString, manifest);
        QByteArray listing = "----------\n";
        for (const QString& path : paths)
            listing += entryBlock(path.toUtf8());
        const Parsed p = whole(listing);
        QCOMPARE(p.error, error);
        QCOMPARE(p.inventory.manifestPath, manifest);
    }

    // Among thousands of destinations, as many as the reader takes: every one is told from the others, and one that
    // differs from an early one only in letter case (in ASCII or beyond) is found however many came between.
    void duplicatesAmongMany_data()
    {
        QTest::addColumn<QString>("last"); // the entry after the others
        QTest::addColumn<QString>("error");
        QTest::newRow("all distinct") << "d9/new.txt" << "";
        QTest::newRow("the first file in other case") << "D0/F0.TXT" << "Duplicate ZIP destination: D0/F0.TXT";
        QTest::newRow("a middle file in other case") << "d4/F4567.txt" << "Duplicate ZIP destination: d4/F4567.txt";
        QTest::newRow("the manifest in other case") << "Plugin.JSON" << "Duplicate ZIP destination: Plugin.JSON";
        QTest::newRow("Kelvin sign for k") << "d1/" + kKelvin + "1000.txt"
                                           << "Duplicate ZIP destination: d1/" + kKelvin + "1000.txt";
    }
    void duplicatesAmongMany()
    {
        QFETCH(QString, last);
        QFETCH(QString, error);
        QByteArray listing = "----------\n" + entryBlock("plugin.json");
        for (int i = 0; i < 9998; ++i)
            listing += entryBlock(QByteArray("d") + QByteArray::number(i / 1000) + (i == 1000 ? "/k" : "/f") +
                                  QByteArray::number(i) + ".txt");
        listing += entryBlock(last.toUtf8());
        const Parsed p = whole(listing);
        QCOMPARE(p.error, error);
        QCOMPARE(p.inventory.entries.size(), error.isEmpty() ? 10000 : 0);
    }

    // The listed size and CRC in the forms 7-Zip prints and in others: a size is a decimal number (else 0), a CRC
    // exactly eight hexadecimal digits (else none, and the file gets a run of its own).
    void valueForms_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<qint64>("crc"); // -1: none
        QTest::newRow("7-Zip's forms") << QByteArray("Size = 1234\nCRC = 352441C2\n") << quint64(1234)
                                       << qint64(0x352441c2);
        QTest::newRow("lower-case CRC") << QByteArray("Size = 0\nCRC = a3a6bf43\n") << quint64(0) << qint64(0xa3a6bf43);
        QTest::newRow("leading zeros") << QByteArray("Size = 0007\nCRC = 0000000F\n") << quint64(7) << qint64(15);
        QTest::newRow("spaces around the size") << QByteArray("Size =  7 \n") << quint64(7) << qint64(-1);
        QTest::newRow("not a number") << QByteArray("Size = 7k\nCRC = 352441G2\n") << quint64(0) << qint64(-1);
        QTest::newRow("largest size") << QByteArray("Size = 18446744073709551615\nFolder = +\n")
                                      << quint64(18446744073709551615ull) << qint64(-1);
        QTest::newRow("size past 64 bits") << QByteArray("Size = 18446744073709551616\n") << quint64(0) << qint64(-1);
        QTest::newRow("seven-digit CRC") << QByteArray("CRC = 352441C\n") << quint64(0) << qint64(-1);
        QTest::newRow("nine-digit CRC") << QByteArray("CRC = 352441C20\n") << quint64(0) << qint64(-1);
        QTest::newRow("empty values") << QByteArray("Size = \nCRC = \n") << quint64(0) << qint64(-1);
    }
    void valueForms()
    {
        QFETCH(QByteArray, lines);
        QFETCH(quint64, size);
        QFETCH(qint64, crc);
        const Parsed p = whole("----------\n" + entryBlock("plugin.json") + entryBlock("x", lines));
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.inventory.entries.size(), 2);
        const ZipEntry& e = p.inventory.entries.at(1);
        QCOMPARE(e.size, size);
        QCOMPARE(e.crc.has_value(), crc >= 0);
        if (crc >= 0)
            QCOMPARE(qint64(*e.crc), crc);
    }
};

GLIM_TEST_CLASS(TestPluginZipListing)
#include "tst_pluginziplisting.moc"
