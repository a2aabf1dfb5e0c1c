// The header block of 7-Zip's list output for programs and libraries.
#include "support/testsupport.h"
#include "viewers/unknown/core/exedetails.h"

#include <QFile>
#include <QTest>

using namespace inspector;

// Checks parseExeDetailListing() in two ways: one listing saved from a real run, then small
// hand-made outputs fed from blocks_data() to blocks(). Both look at the rows and at the reason
// the parser gives for stopping, since the same rows can come from a block that ended at a
// different line.
class TestExeDetails : public QObject {
    Q_OBJECT
private slots:
    // Captured from the system's 7-Zip (7zz l -sccUTF-8) on a 64-bit Windows launcher program.
    void capturedListing()
    {
        QFile f(QStringLiteral(GLIM_SOURCE_DIR "/tests/inspector/data/7zz-list-w64.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Starts at a value the listing must not end with, so the comparison below fails if the
        // parser leaves the reason unwritten.
        ExeDetailStop stop = ExeDetailStop::NoHeader;
        const Rows rows = parseExeDetailListing(f.readAll(), &stop);
        QCOMPARE(stop, ExeDetailStop::CommentLine);
        QCOMPARE(rows.first(), (std::pair<QString, QString>("Type", "PE")));
        QCOMPARE(rows.last(), (std::pair<QString, QString>("Virtual Address", "0x140000000")));
        QStringList keys;
        for (const auto& r : rows)
            keys << r.first;
        QVERIFY(!keys.contains("Path") && !keys.contains("Name") && !keys.contains("Checksum"));
        QVERIFY(keys.contains("CPU") && keys.contains("Subsystem") && keys.contains("Linker Version"));
        QCOMPARE(rows.size(), 24);
    }

    void blocks_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("stop");
        // The lines before the hyphens must yield no rows. They end in CRLF while several cases go
        // on with bare LF, so both line ends have to work within one output.
        const QByteArray head = "7-Zip\r\n\r\nListing archive: x.exe\r\n\r\n--\r\n";
        QTest::newRow("skip lines, size does not end")
            << head + "Path = x.exe\r\nType = PE\r\nName = x.exe\r\nChecksum = 1\r\nSize = 5\r\n\r\nDate Time\r\n"
            << QStringList{"Type=PE", "Size=5"} << int(ExeDetailStop::EmptyLine);
        // The first equals sign splits: "a = b = c" gives key "a" and value "b = c". An empty key
        // or an empty value still makes a row.
        QTest::newRow("two equals, leading and trailing")
            << head + "a = b = c\n= v\nk =\n"
            << QStringList{"a=b = c", "=v", "k="} << int(ExeDetailStop::EndOfText);
        QTest::newRow("Path= is not skipped") << head + "Path= p\n"
                                              << QStringList{"Path=p"} << int(ExeDetailStop::EndOfText);
        QTest::newRow("column header ends the block")
            << head + "Type = PE\n   Date      Time    Attr         Size   Compressed  Name\nX = 1\n"
            << QStringList{"Type=PE"} << int(ExeDetailStop::ColumnHeader);
        // This line has an equals sign and would otherwise be a row with the key "Note"; the check
        // for the column header has to come before the split.
        QTest::newRow("line naming the six words ends it")
            << head + "Note = Date Time Attr Size Compressed Name\nX = 1\n"
            << QStringList{} << int(ExeDetailStop::ColumnHeader);
        QTest::newRow("comment ends it") << head + "A = 1\nComment = \nB = 2\n"
                                         << QStringList{"A=1"} << int(ExeDetailStop::CommentLine);
        QTest::newRow("lines without equals") << head + "abc\ndef\n" << QStringList{} << int(ExeDetailStop::EndOfText);
        QTest::newRow("dashes at the very start are not found")
            << QByteArray("--\nA = 1\n") << QStringList{} << int(ExeDetailStop::NoHeader);
        // Five hyphens open the block as two do, but a line break must come before them, which the
        // case above lacks.
        QTest::newRow("longer line of hyphens")
            << QByteArray("x\n-----\nA = 1\n") << QStringList{"A=1"} << int(ExeDetailStop::EndOfText);
        QTest::newRow("no dashes") << QByteArray("A = 1\nB = 2") << QStringList{} << int(ExeDetailStop::NoHeader);
        // A byte that isn't valid UTF-8 becomes U+FFFD and its row stays. In the literal, the hex
        // escape ends at "v" because that is no hex digit; a letter from a to f there would be
        // taken into the escape.
        QTest::newRow("utf-8") << QByteArray("x\n--\nCompany = T\xc3\xb6vak\nBad = \xff\n")
                               << QStringList{"Company=T\u00f6vak", "Bad=\ufffd"} << int(ExeDetailStop::EndOfText);
    }
    void blocks()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, rows);
        QFETCH(int, stop);
        ExeDetailStop why = ExeDetailStop::NoHeader;
        QStringList got;
        for (const auto& [k, v] : parseExeDetailListing(output, &why))
            got << k + "=" + v;
        // Compares the order too: rows must come in the order of the lines.
        QCOMPARE(got, rows);
        QCOMPARE(int(why), stop);
    }
};

GLIM_TEST_CLASS(TestExeDetails)
#include "tst_exedetails.moc"
