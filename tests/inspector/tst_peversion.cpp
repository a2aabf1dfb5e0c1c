// The version-resource reader on made-up images: what it finds, and that damaged images give nothing, never a crash.
#include "peimage.h"
#include "support/testsupport.h"
#include "utilities/peversion/peversionreader.h"
#include "viewers/unknown/worker/propertyreader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// Feeds parseVersionResource() images built in memory by the peimage helpers, and
// readVersionStrings() the same kind of image written to disk. The damage tests patch or cut one
// good image at fixed offsets, so they depend on its layout: PE header at 0x40, resource section
// at file offset 0x200, root version node 0x58 bytes into that section. If the builder's layout
// changes, those offsets must change with it, or the patches hit other fields and the tests no
// longer check what their names say.
class TestPeVersion : public QObject {
    Q_OBJECT
private slots:
    void readsStringTablesAndTranslation()
    {
        const glim_util::pe::VersionResource r = glim_util::pe::parseVersionResource(peimage::sampleImage());
        QCOMPARE(r.translations.size(), 1);
        // The pair is the table name in two halves: 0x0409 and 0x04b0 together spell "040904b0".
        QCOMPARE(r.translations.first(), (std::pair<quint16, quint16>(0x0409, 0x04b0)));
        // Upper-case B here and lower-case b in the next line must reach the same table, so the
        // lookup ignores the case of the table name.
        QCOMPARE(r.query("040904B0", "CompanyName"), std::optional<QString>("Tovak Test"));
        // The blanks around the value are kept at this level; readVersionStrings() is where they
        // are trimmed.
        QCOMPARE(r.query("040904b0", "FileVersion"), std::optional<QString>(" 1.2.3.4 "));
        // A table that doesn't exist and a key missing from an existing table both give no value,
        // rather than an empty string.
        QVERIFY(!r.query("040904e4", "CompanyName"));
        QVERIFY(!r.query("040904b0", "LegalTrademarks"));
    }

    // The language candidates and the label table as the property reader uses them.
    void versionStringsByCandidate_data()
    {
        QTest::addColumn<QString>("firstTable");
        QTest::addColumn<QString>("firstValue");
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("cp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("translation names the table") << "040704e4"
                                                     << "Deutsch" << 0x0407 << 0x04e4 << "Deutsch";
        // A value of blanks counts as missing, so the search goes on to 040904b0, where " English
        // " comes back trimmed.
        QTest::newRow("blank first, fixed candidate next") << "040704e4"
                                                           << "   " << 0x0407 << 0x04e4 << "English";
        // A language of -1 means that no translation entry is written. The German table is still
        // first in the file, but 040904b0 is tried before it.
        QTest::newRow("no translation: fixed candidates only") << "040704e4"
                                                               << "Deutsch" << -1 << -1 << "English";
    }
    void versionStringsByCandidate()
    {
        QFETCH(QString, firstTable);
        QFETCH(QString, firstValue);
        QFETCH(int, lang);
        QFETCH(int, cp);
        QFETCH(QString, expected);
        QList<std::pair<quint16, quint16>> translations;
        if (lang >= 0)
            translations.append({quint16(lang), quint16(cp)});
        const QByteArray img = peimage::image(peimage::versionBlock(
            {{firstTable, {{"ProductName", firstValue}}},
             {"040904b0", {{"ProductName", " English "}, {"Comments", "c"}, {"PrivateBuild", "p"}}}},
            translations));
        QTemporaryDir dir;
        QFile f(dir.filePath("tool.EXE"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(img);
        // Closed before the reader opens the file by name, so that no bytes are still waiting in
        // the write buffer.
        f.close();
        QMap<QString, QString> values, labels;
        readVersionStrings(f.fileName(), values, labels);
        // The candidates are tried for each key separately: in the first case ProductName comes
        // from the German table, while Comments and PrivateBuild exist only in the English one and
        // are still found.
        QCOMPARE(values.value("ProductName"), expected);
        // Ascending key order; labels are the English texts.
        QCOMPARE(values.keys(), (QStringList{"Comments", "PrivateBuild", "ProductName"}));
        QCOMPARE(labels.value("PrivateBuild"), QStringLiteral("Private Build"));
    }

    void damagedImagesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("image");
        const QByteArray good = peimage::sampleImage();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not MZ") << QByteArray(good).replace(0, 2, "ZM");
        // The cuts move inward through the image: before the field at 0x3C that holds the header
        // offset, inside the file header, inside the optional header, right before the resource
        // section, after the root directory's 16 bytes but before its entry, and 8 and 200 bytes
        // into the root version node.
        for (int cut : {0x3C, 0x50, 0x100, 0x200, 0x210, 0x260, 0x258 + 200})
            QTest::addRow("truncated at %d", cut) << good.left(cut);
        QByteArray farHeader = good;
        peimage::put32(farHeader, 0x3C, 0x7FFFFFF0);
        QTest::newRow("header offset past the end") << farHeader;
        QByteArray rawBeyond = good;
        // The section header follows the 4-byte signature at 0x40, the 20-byte file header and the
        // 240-byte optional header. Its field at offset 20 is the file position of the section's
        // data.
        peimage::put32(rawBeyond, 0x44 + 20 + 240 + 20, 0xFFFFFF00);
        QTest::newRow("section data past the end") << rawBeyond;
        QByteArray loop = good;
        // A directory with one entry takes 16 + 8 = 24 (0x18) bytes, so the second level starts at
        // 0x18 and its entry's offset field is at 0x18 + 20. The high bit marks the target as
        // another directory, so a reader that follows it without a limit on depth never returns.
        peimage::put32(loop, 0x200 + 0x18 + 20, 0x80000000u | 0x18); // the name level points at itself
        QTest::newRow("directory loop") << loop;
        QByteArray counts = good;
        // Offsets 12 and 14 hold the counts of named and numbered entries. With the first entry's
        // type changed, the reader has to walk on through bytes that aren't entries and stop at
        // the end of the data.
        peimage::put16(counts, 0x200 + 14, 0xFFFF);
        peimage::put16(counts, 0x200 + 12, 0xFFFF);
        peimage::put32(counts, 0x200 + 16, 3); // the version type is no longer the first entry
        QTest::newRow("huge entry counts") << counts;
        QByteArray nodeLength = good;
        // The first 16 bits of a version node are its own length. The data entry at 0x48 is 16
        // bytes long, which puts the root node at 0x58.
        peimage::put16(nodeLength, 0x200 + 0x58, 0xFFFF);
        QTest::newRow("root node longer than the data") << nodeLength;
    }
    void damagedImagesGiveNothing()
    {
        QFETCH(QByteArray, image);
        const glim_util::pe::VersionResource r = glim_util::pe::parseVersionResource(image);
        QVERIFY(r.tables.isEmpty());
    }

    // Random damage anywhere in a good image: the reader stays inside the buffer (run under AddressSanitizer).
    void randomDamageIsSurvived()
    {
        const QByteArray good = peimage::sampleImage();
        // A fixed seed repeats the same 3000 images in every run, so a failure can be reproduced.
        QRandomGenerator rng(1234);
        int withStrings = 0;
        for (int i = 0; i < 3000; ++i) {
            QByteArray img = good;
            const int flips = 1 + int(rng.bounded(6));
            for (int f = 0; f < flips; ++f)
                img[int(rng.bounded(img.size()))] = char(rng.bounded(256));
            // About one image in four is also cut, to any length from 0 to one byte less than the
            // whole.
            if (rng.bounded(4) == 0)
                img.truncate(int(rng.bounded(img.size())));
            const glim_util::pe::VersionResource r = glim_util::pe::parseVersionResource(img);
            // Characters are two bytes each in the resource, so a string as long as the image has
            // bytes can only have come from outside it.
            for (const auto& table : r.tables)
                for (const QString& v : table)
                    QVERIFY(v.size() < img.size());
            withStrings += r.tables.isEmpty() ? 0 : 1;
        }
        // Without this, a reader that gave up on every image would pass.
        QVERIFY(withStrings > 0);
    }

    // Damage that leaves the resource readable: bounded and clipped, the strings are still found.
    void clippedDamageStillReads_data()
    {
        QTest::addColumn<QByteArray>("image");
        const QByteArray good = peimage::sampleImage();
        QByteArray counts = good;
        // Only the count is wrong here and the version type is still the first entry, so it is
        // found before the walk reaches the bytes that aren't entries.
        peimage::put16(counts, 0x200 + 14, 0xFFFF);
        QTest::newRow("huge entry count, version first") << counts;
        QByteArray length = good;
        // The size field of the data entry at 0x48. The reader must clip it to the bytes that are
        // there, without overflow when it adds the size to the offset.
        peimage::put32(length, 0x200 + 0x4C, 0xFFFFFFFF);
        QTest::newRow("data size past the end") << length;
        QTest::newRow("padding cut off") << good.left(good.size() - 300);
    }
    void clippedDamageStillReads()
    {
        QFETCH(QByteArray, image);
        QCOMPARE(glim_util::pe::parseVersionResource(image).query("040904b0", "ProductName"),
                 std::optional<QString>("Glim Fixture"));
    }

    // A real launcher program, when the machine has one: the reader finds what 7-Zip prints for it.
    void realProgramWhenPresent()
    {
        const QString path =
            QStringLiteral("/root/.pyenv/versions/3.13.0/lib/python3.13/site-packages/pip/_vendor/distlib/w64.exe");
        if (!QFile::exists(path))
            QSKIP("no Windows program on this machine");
        QMap<QString, QString> values, labels;
        readVersionStrings(path, values, labels);
        QCOMPARE(values.value("FileVersion"), QStringLiteral("1.1.0.14"));
        QCOMPARE(values.value("ProductName"), QStringLiteral("Simple Launcher"));
        QCOMPARE(values.value("OriginalFilename"), QStringLiteral("w64.exe"));
        // Its only table is British English under a US translation entry: found through the file's own tables.
        QCOMPARE(glim_util::pe::readVersionResource(path).tables.keys(), QStringList{"080904b0"});
    }
};

GLIM_TEST_CLASS(TestPeVersion)
#include "tst_peversion.moc"
