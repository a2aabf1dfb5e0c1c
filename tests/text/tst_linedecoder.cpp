// Single lines decoded from a mapping: caps, the bytes left behind a cut, files that shrink while shown.
#include "external/libiconvwrapper.h"
#include "support/testsupport.h"
#include "utilities/sharedreadfile.h"
#include "viewers/text/linedecoder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives the start offset of each line: bom first, then the offset just after each LF, so "ab\ncd"
// yields {0, 3}. Width 2 matches little-endian LF only, the low byte 0x0A followed by a zero byte.
LineBreaker lfIndex(const QByteArray& bytes, qint64 bom = 0, int width = 1)
{
    LineBreaker index{quint64(bom)};
    // Stepping by whole units keeps a 0x0A in a high byte from matching, and the bound keeps
    // bytes[i + 1] inside the buffer.
    for (qint64 i = bom; i + width <= bytes.size(); i += width)
        if (bytes[i] == '\n' && (width == 1 || bytes[i + 1] == 0))
            index.append(quint64(i + width));
    return index;
}

} // namespace

class TstLineDecoder : public QObject {
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<qint64>("bom");
        QTest::addColumn<qulonglong>("line");
        QTest::addColumn<qulonglong>("maxChars");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("truncated");
        // Bytes of the line left undecoded when the cap cuts it. Rows with ok false carry fillers
        // in text and truncated, which lines() does not compare.
        QTest::addColumn<qint64>("remaining");

        QTest::newRow("empty file, line 0")
            << QByteArray() << "UTF-8" << qint64(0) << 0ull << 100ull << true << "" << false << qint64(0);
        QTest::newRow("empty file, line 1")
            << QByteArray() << "UTF-8" << qint64(0) << 1ull << 100ull << false << "" << false << qint64(0);
        QTest::newRow("keeps its terminator")
            << QByteArray("ab\r\ncd") << "UTF-8" << qint64(0) << 0ull << 100ull << true << "ab\r\n"
            << false << qint64(0);
        QTest::newRow("last line without terminator")
            << QByteArray("ab\ncd") << "UTF-8" << qint64(0) << 1ull << 100ull << true << "cd" << false << qint64(0);
        // The last entry, 3, equals the buffer size. A line starting exactly at the end is valid
        // and empty, unlike one starting beyond it.
        QTest::newRow("final empty line")
            << QByteArray("ab\n") << "UTF-8" << qint64(0) << 1ull << 100ull << true << "" << false << qint64(0);
        QTest::newRow("bom is never decoded")
            << QByteArray("\xef\xbb\xbfhi\n") << "UTF-8" << qint64(3) << 0ull << 100ull << true << "hi\n"
            << false << qint64(0);
        QTest::newRow("exactly the cap plus lf")
            << QByteArray("abcde\nx") << "UTF-8" << qint64(0) << 0ull << 5ull << true << "abcde" << true << qint64(1);
        // The literal is split after \xff because b is a hex digit and would otherwise be read as
        // part of the escape.
        QTest::newRow("invalid byte becomes one U+FFFD")
            << QByteArray("a\xff"
                          "b\n")
            << "UTF-8" << qint64(0) << 0ull << 100ull << true << QString::fromUtf8("a\uFFFDb\n") << false << qint64(0);
        // The explicit length 8 is needed because the data holds zero bytes, at which a plain C
        // string would end. The index is {2, 8}, so the line starts behind the mark.
        QTest::newRow("utf-16le") << QByteArray("\xff\xfeh\0i\0\n\0", 8) << "UTF-16LE" << qint64(2) << 0ull << 100ull
                                  << true << "hi\n"
                                  << false << qint64(0);
        QTest::newRow("past the last line")
            << QByteArray("a\nb\n") << "UTF-8" << qint64(0) << 3ull << 100ull << false << "" << false << qint64(0);
    }
    void lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(qint64, bom);
        QFETCH(qulonglong, line);
        QFETCH(qulonglong, maxChars);
        IconvConverter converter(charset);
        QString text;
        bool truncated = false;
        // Starts at a value no row expects, so the comparison below shows that decodeLine wrote
        // the count, including the 0 it must give on failure.
        qint64 remainingOut = -1;
        const bool ok = glim_text::decodeLine(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                                              lfIndex(bytes, bom, charset == "UTF-16LE" ? 2 : 1), line, maxChars,
                                              converter, text, truncated, &remainingOut);
        QTEST(ok, "ok");
        QFETCH(qint64, remaining);
        QCOMPARE(remainingOut, ok ? remaining : qint64(0));
        if (!ok)
            return;
        QTEST(text, "text");
        QTEST(truncated, "truncated");
    }

    // A line of 50000 bytes cut at 10000 characters: the rest is reported, and only a bounded part is read.
    void longLineRemainder()
    {
        QByteArray bytes(50000, 'x');
        bytes.append('\n');
        IconvConverter converter(QStringLiteral("UTF-8"));
        QString text;
        bool truncated = false;
        qint64 remaining = 0;
        QVERIFY(glim_text::decodeLine(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), {0}, 0, 10000,
                                      converter, text, truncated, &remaining));
        QCOMPARE(text.size(), 10000);
        QVERIFY(truncated);
        QVERIFY2(remaining >= 39000 && remaining <= 40001, QByteArray::number(remaining));
    }

    // The index says more than the mapping holds: a line that starts beyond fails, one that ends beyond is cut.
    void shrunkFile()
    {
        const QByteArray bytes("abc\ndef\nghi\n");
        // Indexed over all 12 bytes, giving {0, 4, 8, 12}, while the calls below pass a size of
        // only 6.
        const LineBreaker index = lfIndex(bytes);
        IconvConverter converter(QStringLiteral("UTF-8"));
        QString text;
        bool truncated = false;
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        QVERIFY(!glim_text::decodeLine(data, 6, index, 2, 100, converter, text, truncated, nullptr));
        QVERIFY(glim_text::decodeLine(data, 6, index, 1, 100, converter, text, truncated, nullptr));
        QCOMPARE(text, QStringLiteral("de"));
    }

    // Another program cuts the file while it is mapped: reading a line past the new end fails, nothing crashes.
    void truncatedWhileMapped()
    {
        // Declared before the mapped file, so it is destroyed after it and the directory is
        // removed last.
        QTemporaryDir dir;
        const QString path = dir.filePath("shrinks.txt");
        QByteArray bytes;
        for (int i = 0; i < 4000; ++i)
            bytes.append("0123456789abcdefghijklmnopqrstuvwxyz\n"); // 37 bytes, 148000 in all
        {
            // The inner scope closes the file, which flushes the written bytes before the file is
            // mapped.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        MapReadFile file;
        QVERIFY(file.open(path));
        const uchar* data = file.map(0, file.size());
        QVERIFY(data);
        QVERIFY(QFile::resize(path, 4096));
        // Built from the bytes in memory, so it still describes all 4000 lines after the file was
        // cut to 4096 bytes.
        const LineBreaker index = lfIndex(bytes);
        IconvConverter converter(QStringLiteral("UTF-8"));
        QString text;
        bool truncated = false;
        QVERIFY(glim_text::decodeLine(data, file.size(), index, 1, 100, converter, text, truncated, nullptr));
        QCOMPARE(text, QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz\n"));
        QVERIFY(!glim_text::decodeLine(data, file.size(), index, 3000, 100, converter, text, truncated, nullptr));
    }

    // Rows carry no expected text: the converter's own output is the reference, also for how many
    // U+FFFD a malformed sequence yields.
    void fastDecoderMatchesConverter_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("utf-8 plain") << "UTF-8" << QString::fromUtf8("h\u00e9llo \U0001F600\r\n").toUtf8();
        QTest::newRow("utf-8 U+FEFF at the start") << "UTF-8" << QByteArray("\xef\xbb\xbfx\n");
        QTest::newRow("utf-8 U+FEFF inside") << "UTF-8" << QByteArray("x\xef\xbb\xbfx\n");
        QTest::newRow("utf-8 invalid") << "UTF-8" << QByteArray("a\xc3(b\xe2\x82\n");
        QTest::newRow("utf-16le") << "UTF-16LE" << QByteArray("h\0\xe9\0\n\0", 6);
        QTest::newRow("utf-16be lone surrogate") << "UTF-16BE" << QByteArray("\xd8\0\0a", 4);
        // The units are D83D DE00, the surrogate pair for U+1F600.
        QTest::newRow("utf-16le pair") << "UTF-16LE" << QByteArray("\x3d\xd8\x00\xde", 4);
        QTest::newRow("utf-8 encoded surrogate") << "UTF-8" << QByteArray("a\xed\xa0\x80z");
        QTest::newRow("utf-32le") << "UTF-32LE" << QByteArray("\0\xf6\1\0\n\0\0\0", 8);
    }
    void fastDecoderMatchesConverter()
    {
        QFETCH(QString, charset);
        QFETCH(QByteArray, bytes);
        IconvConverter converter(charset);
        bool truncated = false;
        // The cap of 1000 exceeds the length of each row, so this first comparison involves no
        // cut.
        const QString expected = converter.convertBuffer(bytes.constData(), quint64(bytes.size()), 1000, truncated);
        glim_text::LineDecoder decoder(charset);
        QCOMPARE(decoder.decode(bytes.constData(), bytes.size(), 1000).toString(), expected);
        // A cap below the length goes through the converter's cut.
        const QString cut = converter.convertBuffer(bytes.constData(), quint64(bytes.size()), 2, truncated);
        // The same decoder object is used again, so state left over from the first decode would
        // show here.
        QCOMPARE(decoder.decode(bytes.constData(), bytes.size(), 2).toString(), cut);
    }

    // Many lines in one decode: the text the lines give one by one, or a refusal where it might not be.
    void wholeLinesMatchLineByLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("bom");
        QTest::addColumn<qulonglong>("maxChars");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << QByteArray("one\ntwo\n\nfour") << qint64(0) << 100ull << true;
        QTest::newRow("crlf, nul, accents, 4-byte")
            << QByteArray("a\r\nb\0c\r\n", 8) + QString::fromUtf8("caf\u00e9 \U0001F600\n").toUtf8() << qint64(0)
            << 100ull << true;
        QTest::newRow("after a bom") << QByteArray("\xef\xbb\xbfhi\nthere\n") << qint64(3) << 100ull << true;
        // With a cap of 5, "abcd" plus its LF and "abcde" without one both have exactly five
        // characters and fit.
        QTest::newRow("a line of exactly the cap") << QByteArray("abcd\nabcde") << qint64(0) << 5ull << true;
        QTest::newRow("a line past the cap") << QByteArray("abcd\nabcdef\n") << qint64(0) << 5ull << false;
        QTest::newRow("U+FEFF opening a later line")
            << QByteArray("x\n\xef\xbb\xbfy\n") << qint64(0) << 100ull << false;
        QTest::newRow("U+FEFF inside a line") << QByteArray("x\xef\xbb\xbfy\n") << qint64(0) << 100ull << false;
        QTest::newRow("invalid byte") << QByteArray("a\xff\nb\n") << qint64(0) << 100ull << false;
        QTest::newRow("sequence cut by a break") << QByteArray("a\xe2\x82\nb\n") << qint64(0) << 100ull << false;
    }
    void wholeLinesMatchLineByLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, bom);
        QFETCH(qulonglong, maxChars);
        // Built once from the full bytes and kept for the shortened pass. Where the text ends in
        // LF, its last entry then lies one past the size, so that line fails and the joint decode
        // must refuse.
        const LineBreaker index = lfIndex(bytes, bom);
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        IconvConverter converter(QStringLiteral("UTF-8"));
        // The whole file, then one that lost its last byte after it was indexed.
        for (const qint64 size : {qint64(bytes.size()), qint64(bytes.size()) - 1}) {
            QString joined;
            bool everyLine = true;
            for (qsizetype i = 0; i < index.size() && everyLine; ++i) {
                QString line;
                bool truncated = false;
                everyLine =
                    glim_text::decodeLine(data, size, index, quint64(i), maxChars, converter, line, truncated, nullptr);
                joined += line;
            }
            // A marker that shows whether a refused call left its output alone.
            QString whole = QStringLiteral("untouched");
            const bool taken = glim_text::decodeUtf8Lines(data, size, index, 0, quint64(index.size()), maxChars, whole);
            // The column describes the complete file only. For the shortened one either answer is
            // accepted, as long as the checks below hold.
            if (size == bytes.size())
                QTEST(taken, "taken");
            // Refusing is permitted at this point, but taking the lines is not if one of them
            // fails when decoded by itself.
            QVERIFY(!taken || everyLine);
            QCOMPARE(whole, taken ? joined : QStringLiteral("untouched"));
        }
    }
};

// The moc include that follows is required because a class with Q_OBJECT is defined in this source
// file and not in a header.
GLIM_TEST_CLASS(TstLineDecoder)
#include "tst_linedecoder.moc"
