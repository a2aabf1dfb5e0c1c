/*
 * Checks IconvConverter from two sides: convert() turns a whole open file into UTF-8 bytes, and
 * convertBuffer() decodes a piece of memory into a QString under a character limit. The file table
 * goes through convertBytes(), which writes the bytes into the temporary directory and reopens
 * them for reading, while the piece table passes its bytes straight from memory. Output arguments
 * are preset to recognisable values, so a call that wrongly writes one, or forgets to, is noticed.
 * The shrinking-file case adds a second thread that polls this process's mapping list and cuts the
 * file during the conversion.
 */
#include "external/libiconvwrapper.h"
#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Whether this process has a mapping of the file (the mapping list names the file of every mapped range).
bool isMappedHere(const QByteArray& canonicalName)
{
    // The path is the last field of a line in this list, so the blank before it and the newline
    // after it make the match exact: a mapping of /tmp/a.txt.bak does not count as one of
    // /tmp/a.txt. A list that can't be opened reads as "not mapped".
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(" " + canonicalName + "\n");
}

} // namespace

class TstIconvConverter : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

    // False means either that the file could not be opened or that convert() refused it; out is
    // not touched before convert() is reached.
    bool convertBytes(const QByteArray& encoding, const QByteArray& bytes, QByteArray& out)
    {
        QFile f(m_tmp.filePath(QStringLiteral("in.bin")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(bytes);
        // Closing writes out QFile's buffer, and an open QFile can't be opened a second time, so
        // this must come before the reopening for reading.
        f.close();
        if (!f.open(QIODevice::ReadOnly))
            return false;
        return IconvConverter::convert(QString::fromLatin1(encoding), &f, out);
    }

private slots:
    void wholeFile_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("output");

        QTest::newRow("windows-1252 e-acute")
            << QByteArray("WINDOWS-1252") << QByteArray("\xE9") << true << QByteArray("\xC3\xA9");
        // No input is a success, not a failure: the preset marker must be replaced by an empty
        // result.
        QTest::newRow("empty") << QByteArray("WINDOWS-1252") << QByteArray() << true << QByteArray();
        QTest::newRow("unknown encoding")
            << QByteArray("NO-SUCH-ENCODING") << QByteArray("abc") << false << QByteArray("unchanged");
        // 0xFF never occurs in valid UTF-8. This row and the next pin the limit: a run of 10 bad
        // bytes is dropped and "ab" remains, a run of 11 fails the whole conversion and leaves the
        // output as it was.
        QTest::newRow("10 bad bytes in a row")
            << QByteArray("UTF-8") << QByteArray("a") + QByteArray(10, '\xFF') + "b" << true << QByteArray("ab");
        QTest::newRow("11 bad bytes in a row") << QByteArray("UTF-8") << QByteArray("a") + QByteArray(11, '\xFF') + "b"
                                               << false << QByteArray("unchanged");
        // The limit applies to a run, not to the total: 20 bad bytes pass here because good ones
        // follow each of them.
        QTest::newRow("20 bad bytes apart")
            << QByteArray("UTF-8") << QByteArray("\xFFok").repeated(20) << true << QByteArray("ok").repeated(20);
        // The explicit length 5 keeps the zero bytes, at which a plain C string would end. 41 00
        // and 42 00 give "AB"; the lone 43 is dropped without an error.
        QTest::newRow("utf-16le with half a unit")
            << QByteArray("UTF-16LE") << QByteArray("A\0B\0C", 5) << true << QByteArray("AB");
        // 00 41 is "A" and 20 AC is the euro sign U+20AC, which takes the three bytes E2 82 AC in
        // UTF-8.
        QTest::newRow("utf-16be") << QByteArray("UTF-16BE") << QByteArray("\0A\x20\xAC", 4) << true
                                  << QByteArray("A\xE2\x82\xAC");
    }

    void wholeFile()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, input);
        QFETCH(bool, ok);
        QFETCH(QByteArray, output);
        QByteArray out("unchanged");
        QCOMPARE(convertBytes(encoding, input, out), ok);
        QCOMPARE(out, output);
    }

    void largeOutputEqualsOneStep()
    {
        // 100,000 bytes of é give 200,000 output bytes: several 64 KiB output chunks.
        QByteArray out;
        QVERIFY(convertBytes("ISO-8859-1", QByteArray(100000, '\xE9'), out));
        // Comparing the whole result shows a byte lost or doubled where one output chunk meets the
        // next.
        QCOMPARE(out, QByteArray("\xC3\xA9").repeated(100000));
    }

    void fileTruncatedWhileConverting()
    {
        // Another program cuts the file short as soon as the conversion has mapped it (64 MiB take far longer to
        // convert than that): the conversion fails cleanly instead of faulting on the vanished pages.
        const QString path = m_tmp.filePath(QStringLiteral("shrinking.txt"));
        {
            // The inner block destroys this QFile, which flushes and closes it, so all 64 MiB are
            // on file before the second one opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(64 << 20, '\xE9'));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The mapping list shows resolved paths, so links in the temporary directory's path must
        // be resolved here too, or the cutter would not find the name.
        const QByteArray mappedName = QFile::encodeName(QFileInfo(path).canonicalFilePath());
        QThread* cutter = QThread::create([path, mappedName] {
            // If the mapping never shows up, the loop gives up after 30 seconds and cuts anyway,
            // so the wait() below can't hang.
            const QDeadlineTimer deadline(30000);
            while (!isMappedHere(mappedName) && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            QFile::resize(path, 4096);
        });
        cutter->start();
        QByteArray out("unchanged");
        const bool ok = IconvConverter::convert(QStringLiteral("WINDOWS-1252"), &file, out);
        // The thread is joined and deleted before the checks, because a failing QVERIFY returns at
        // once; deleting a QThread that still runs would abort the program.
        cutter->wait();
        delete cutter;
        QVERIFY(!ok);
        QCOMPARE(out, QByteArray("unchanged"));
    }

    void fileNotReadable()
    {
        QByteArray out("unchanged");
        QVERIFY(!IconvConverter::convert(QStringLiteral("UTF-8"), nullptr, out));
        // This file is neither created nor opened: a device that is not open is refused just like
        // a null one.
        QFile closed(m_tmp.filePath(QStringLiteral("closed")));
        QVERIFY(!IconvConverter::convert(QStringLiteral("UTF-8"), &closed, out));
        QCOMPARE(out, QByteArray("unchanged"));
    }

    void pieces_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<uint>("maxChars");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("truncated");
        // Counted in input bytes, not characters, so it is the offset at which the next piece
        // would start.
        QTest::addColumn<qint64>("consumed");

        QTest::newRow("empty") << QByteArray("WINDOWS-1252") << QByteArray() << 10u << QString() << false << qint64(0);
        QTest::newRow("maximum 0") << QByteArray("WINDOWS-1252") << QByteArray("abc") << 0u << QString() << true
                                   << qint64(0);
        QTest::newRow("two passes") << QByteArray("WINDOWS-1252") << QByteArray(5000, 'x') << 10000u
                                    << QString(5000, 'x') << false << qint64(5000);
        QTest::newRow("cut in one pass") << QByteArray("WINDOWS-1252") << QByteArray(1000, 'y') << 100u
                                         << QString(100, 'y') << true << qint64(100);
        // Reaching the maximum is not truncation by itself: 100 of 100 bytes are used, so nothing
        // was cut off.
        QTest::newRow("exactly the maximum, all used")
            << QByteArray("WINDOWS-1252") << QByteArray(100, 'z') << 100u << QString(100, 'z') << false << qint64(100);
        // The literal is split because "\xFFcd" would be read as one long hex escape. Here a bad
        // byte becomes U+FFFD, whereas the file conversion drops it.
        QTest::newRow("invalid byte in the middle") << QByteArray("UTF-8")
                                                    << QByteArray("ab\xFF"
                                                                  "cd")
                                                    << 100u << QStringLiteral("ab\uFFFDcd") << false << qint64(5);
        // The half unit yields no character but still counts as consumed: 5, not 4.
        QTest::newRow("utf-16le half unit at the end")
            << QByteArray("UTF-16LE") << QByteArray("A\0B\0C", 5) << 100u << QStringLiteral("AB") << false << qint64(5);
        QTest::newRow("multi-byte cut") << QByteArray("UTF-8") << QByteArray("\xC3\xA9").repeated(50) << 10u
                                        << QString(10, QChar(0xE9)) << true << qint64(20);
        // An unknown name falls back to UTF-8: h, é and l are three characters from 1 + 2 + 1 = 4
        // bytes.
        QTest::newRow("unknown encoding reads utf-8") << QByteArray("NO-SUCH") << QByteArray("h\xC3\xA9llo") << 3u
                                                      << QStringLiteral("h\u00e9l") << true << qint64(4);
    }

    void pieces()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, input);
        QFETCH(uint, maxChars);
        QFETCH(QString, text);
        QFETCH(bool, truncated);
        QFETCH(qint64, consumed);
        IconvConverter conv(QString::fromLatin1(encoding));
        // Starting from the opposite of the expected flag, and from -1 below, makes the test fail
        // if the call leaves either unset.
        bool cut = !truncated;
        qint64 used = -1;
        QCOMPARE(conv.convertBuffer(input.constData(), quint64(input.size()), maxChars, cut, &used), text);
        QCOMPARE(cut, truncated);
        QCOMPARE(used, consumed);
        // Independent calls: the same piece again gives the same answer.
        QCOMPARE(conv.convertBuffer(input.constData(), quint64(input.size()), maxChars, cut, nullptr), text);
    }

    void errorString()
    {
        QVERIFY(IconvConverter(QStringLiteral("UTF-16LE")).errorString().isEmpty());
        // Construction with an unknown name still yields a usable object; the failure is told only
        // through this text.
        QVERIFY(IconvConverter(QStringLiteral("NO-SUCH"))
                    .errorString()
                    .startsWith(QStringLiteral("Failed to initialize iconv for encoding: ")));
        QCOMPARE(iconvErrorText(E2BIG), QStringLiteral("Output buffer too small."));
        QCOMPARE(iconvErrorText(EINVAL), QStringLiteral("Incomplete multibyte sequence at end of input."));
        QCOMPARE(iconvErrorText(EILSEQ), QStringLiteral("Invalid multibyte sequence in input."));
        QCOMPARE(iconvErrorText(0), QStringLiteral("Unknown iconv error."));
    }

    void shiftStateDoesNotLeak()
    {
        // ISO-2022-JP switches into a JIS mode with an escape and never switches back in the first piece.
        IconvConverter conv(QStringLiteral("ISO-2022-JP"));
        // ESC $ B selects the two-byte JIS set, in which 24 22 (the characters $ and ") is the
        // hiragana U+3042.
        const QByteArray first("\x1B$B$\"");
        bool cut = false;
        QCOMPARE(conv.convertBuffer(first.constData(), quint64(first.size()), 100, cut), QStringLiteral("\u3042"));
        // If the JIS mode were still active, 41 42 would be read as one two-byte character instead
        // of "AB".
        const QByteArray second("AB");
        QCOMPARE(conv.convertBuffer(second.constData(), 2, 100, cut), QStringLiteral("AB"));
    }
};

GLIM_TEST_CLASS(TstIconvConverter)
#include "tst_iconvconverter.moc"
