/*
 * Checks how the text decoder names the charset of raw bytes. A byte-order mark, the places where
 * zero bytes fall, ISO-2022 escapes, the shape of UTF-8 and a statistical detector each settle
 * some of the rows, and UTF-8 is the answer for empty or unreadable input. Whole detection is
 * tested on files and on an open device, while the UTF-8 test and the byte-order guesses are also
 * called directly. Many rows sit on the edge of the 32 KiB sample, where a character may be cut in
 * two.
 */
#include "support/testsupport.h"
#include "utilities/textdecoder.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

class TstTextDecoder : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

    QString write(const QByteArray& bytes)
    {
        // The counter lasts for the whole run, so each call gets a file name of its own, from
        // f1.txt on, and no row reads bytes left by another.
        static int n = 0;
        const QString path = m_tmp.filePath(QStringLiteral("f%1.txt").arg(++n));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

private slots:
    void detect_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("empty") << QByteArray() << QByteArray("UTF-8");
        // The length is given because a QByteArray made from a bare literal stops at the first
        // zero byte. This mark starts with FF FE, which alone is the UTF-16LE mark, so the longer
        // one has to win.
        QTest::newRow("utf-32le bom") << QByteArray("\xFF\xFE\0\0A\0\0\0", 8) << QByteArray("UTF-32LE");
        QTest::newRow("utf-32be bom") << QByteArray("\0\0\xFE\xFF\0\0\0A", 8) << QByteArray("UTF-32BE");
        QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE\x41\0", 4) << QByteArray("UTF-16LE");
        QTest::newRow("utf-16be bom") << QByteArray("\xFE\xFF\0\x41", 4) << QByteArray("UTF-16BE");
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBFtext") << QByteArray("UTF-8");
        // Two bytes are too few for a UTF-32 mark, so FF FE must be recognised without reading
        // past the end.
        QTest::newRow("bom only, short") << QByteArray("\xFF\xFE", 2) << QByteArray("UTF-16LE");
        QTest::newRow("ascii") << QByteArray("plain ascii text\n") << QByteArray("UTF-8");
        QTest::newRow("utf-8 text") << QByteArray("caf\xC3\xA9 cr\xC3\xA8me") << QByteArray("UTF-8");

        // No byte-order mark: where the zero bytes fall says UTF-32 or UTF-16, and which order.
        const QString latin = QStringLiteral("Caf\u00e9 au lait, cr\u00e8me br\u00fbl\u00e9e.\n");
        // Hangul has no zero bytes in UTF-16; only the spaces, the full stop and the newline do.
        // That makes 6 zeros in the 44 bytes of this sentence, far fewer than in Latin text.
        const QString korean = QStringLiteral("\uc720\ub2c8\ucf54\ub4dc \ubb38\uc790 \uc778\ucf54\ub529 \ubc29\uc2dd\uc758 "
                                              "\ud558\ub098\uc774\ub2e4.\n");
        const QString oldItalic = QStringLiteral("\U00010313\U00010300\U00010314 text\n");
        // QStringEncoder writes no byte-order mark unless asked to. encode() returns a proxy tied
        // to the temporary encoder, so it is turned into a QByteArray within the same expression.
        const auto encoded = [](const QString& text, QStringConverter::Encoding encoding) {
            return QByteArray(QStringEncoder(encoding).encode(text));
        };
        QTest::newRow("utf-16le, latin") << encoded(latin, QStringConverter::Utf16LE) << QByteArray("UTF-16LE");
        QTest::newRow("utf-16be, latin") << encoded(latin, QStringConverter::Utf16BE) << QByteArray("UTF-16BE");
        QTest::newRow("utf-32le, latin") << encoded(latin, QStringConverter::Utf32LE) << QByteArray("UTF-32LE");
        QTest::newRow("utf-32be, latin") << encoded(latin, QStringConverter::Utf32BE) << QByteArray("UTF-32BE");
        QTest::newRow("utf-16le, korean") << encoded(korean.repeated(50), QStringConverter::Utf16LE)
                                          << QByteArray("UTF-16LE");
        QTest::newRow("utf-16be, korean") << encoded(korean.repeated(50), QStringConverter::Utf16BE)
                                          << QByteArray("UTF-16BE");
        QTest::newRow("utf-32le, korean") << encoded(korean, QStringConverter::Utf32LE) << QByteArray("UTF-32LE");
        // U+10313 becomes D8 00 DF 13, so zeros fall on the low side too: four there, against six
        // in the high bytes of " text" and the newline.
        QTest::newRow("utf-16be, surrogate pairs") << encoded(oldItalic, QStringConverter::Utf16BE)
                                                   << QByteArray("UTF-16BE");
        QTest::newRow("utf-32le, plane 1") << encoded(oldItalic, QStringConverter::Utf32LE) << QByteArray("UTF-32LE");
        // A pair cut by the end of the 32 KiB sample is still UTF-16.
        QByteArray cutPair = encoded(latin.repeated(1000), QStringConverter::Utf16LE).left(0x8000 - 2);
        // The Latin part ends at byte 32,766, so the last two bytes of the sample are a high
        // surrogate and its low half lies just outside.
        cutPair += encoded(oldItalic, QStringConverter::Utf16LE);
        QTest::newRow("utf-16le, pair cut by the sample") << cutPair << QByteArray("UTF-16LE");
        // 7-bit text that designates ISO-2022 sets is that, not UTF-8; other escapes (colours) leave it UTF-8.
        QTest::newRow("iso-2022-jp") << QByteArray("Hello \x1b$B$3$s$K$A$O\x1b(B world, \x1b$B@$3&\x1b(B.\n")
                                     << QByteArray("ISO-2022-JP");
        QTest::newRow("iso-2022-kr") << QByteArray("\x1b$)C\x0e\x3e\x48\x33\x27\x0f hello \x0e\x3c\x3c\x30\x71\x0f\n")
                                     << QByteArray("ISO-2022-KR");
        // ESC ( B only selects ASCII, so it must not count as a sign of ISO-2022 any more than the
        // colour codes do.
        QTest::newRow("terminal colours") << QByteArray("\x1b[31mred\x1b[0m and \x1b(Bplain\n") << QByteArray("UTF-8");
        QTest::newRow("escape and dollar, nothing designated")
            << QByteArray("price: \x1b$5 and more plain words here\n") << QByteArray("UTF-8");

        // Shift_JIS is read as Windows' Japanese, which reads the same bytes and NEC's extra rows too.
        QTest::newRow("shift_jis") << QByteArray("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xc5"
                                                 "\x82\xb7\x81\x42\x90\x85\x82\xc9\x82\xe0\x90\xf6\x82\xe9\x81\x42\n")
                                          .repeated(20)
                                   << QByteArray("CP932");

        // The 32,768th byte starts a three-byte character: the cut sample still passes.
        QByteArray cut(32767, 'a');
        cut += "\xE2\x82\xAC";
        // Fills up to 40,000 bytes, so the text goes on well past the sample. E2 is at offset
        // 32,767, the last one sampled, and its two continuation bytes fall outside.
        cut += QByteArray(40000 - cut.size(), 'b');
        QTest::newRow("cut inside a character at the sample limit") << cut << QByteArray("UTF-8");
    }

    void detect()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(text_decoder::detectCharset(write(bytes)), expected);
        // The same bytes go through the device overload, which must agree with the one that takes
        // a path.
        QBuffer buf(&bytes);
        QVERIFY(buf.open(QIODevice::ReadOnly));
        QCOMPARE(text_decoder::detectCharset(&buf), expected);
        // Detection must leave the device where it was, so that a caller can read the text from
        // its start afterwards.
        QCOMPARE(buf.pos(), 0);
    }

    // Zero bytes that don't fall as UTF-16 or UTF-32 text has them: whatever the detector makes of it, not those.
    void notWideText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("lone low surrogate") << QByteArray("a\0b\0\x00\xDCc\0d\0", 10);
        QTest::newRow("high surrogate, then no low one") << QByteArray("a\0\x00\xD8b\0c\0d\0", 10);
        QTest::newRow("zeros only") << QByteArray(64, '\0');
        QByteArray stray = QByteArray("plain text, nothing wide about it. ").repeated(40);
        // The three offsets are odd, the side where UTF-16LE has its zeros in Latin text, but
        // three in 1,400 bytes are too few to count.
        stray[101] = '\0';
        stray[503] = '\0';
        stray[1001] = '\0';
        QTest::newRow("stray zeros in byte text") << stray;
        // Each pair of zeros covers an odd and an even offset, such as 1 and 2, so the zeros keep
        // to no one side.
        QTest::newRow("zeros on both sides") << QByteArray("a\0\0b c\0\0d e\0\0f g\0\0h", 20);
    }
    void notWideText()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray name = text_decoder::detectCharset(write(bytes));
        // Any other name is accepted; the one returned is printed when the check fails.
        QVERIFY2(!name.startsWith("UTF-16") && !name.startsWith("UTF-32"), name.constData());
    }

    // The Latin sample is split before "e?" because a hex escape takes in every hex digit that
    // follows, and the e would become part of \xE9.
    void statisticalDetection()
    {
        // Single-byte European text with accents: not UTF-8, and the detector's name passes through.
        const QByteArray latin = QByteArray("Le caf\xE9 est tr\xE8s bon, o\xF9 est la cr\xE8me br\xFBl\xE9"
                                            "e? "
                                            "Voil\xE0 d\xE9j\xE0 l'\xE9t\xE9. ")
                                     .repeated(20);
        const QByteArray name = text_decoder::detectCharset(write(latin));
        // The exact name is the detector's guess and is left open. It must be upper case and must
        // not be UTF-8, since E9 followed by a space is no valid sequence.
        QVERIFY2(name != "UTF-8" && name == name.toUpper(), name.constData());

        // A single zero byte leaves otherwise plain text to the detector, which calls it ASCII: UTF-8.
        QByteArray withZero("abc def ghi");
        // Replaces the first space, which keeps the length at 11.
        withZero[3] = '\0';
        // Shows that the UTF-8 test turns this text down, so the UTF-8 in the next check has to
        // come from a later step.
        QVERIFY(!text_decoder::looksLikeUtf8(withZero));
        QCOMPARE(text_decoder::detectCharset(write(withZero)), QByteArray("UTF-8"));
    }

    void failuresGiveUtf8()
    {
        // The cast picks the overload that takes a device.
        QCOMPARE(text_decoder::detectCharset(static_cast<QIODevice*>(nullptr)), QByteArray("UTF-8"));
        QCOMPARE(text_decoder::detectCharset(m_tmp.filePath("missing")), QByteArray("UTF-8"));
    }

    void utf8Test_data()
    {
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<bool>("passes");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("two-byte") << QByteArray("\xC3\xA9") << true;
        QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80") << true;
        // At 100 bytes the sample is the whole text, so a character missing its end is an error
        // and not a cut.
        QTest::newRow("ends inside a character") << QByteArray(99, 'a') + "\xE2" << false;
        // Zero is valid in UTF-8, but it is refused here so that such text goes on to the other
        // checks.
        QTest::newRow("zero byte") << QByteArray("a\0b", 3) << false;
        QTest::newRow("lone continuation") << QByteArray("a\x80") << false;
        QTest::newRow("lead F8") << QByteArray("\xF8\x80\x80\x80\x80") << false;
        QTest::newRow("lead FF") << QByteArray("\xFF") << false;
        QTest::newRow("bad continuation") << QByteArray("\xE2\x41\x41") << false;
        // Only the pattern of lead and continuation bytes is tested, not whether the character was
        // written in its shortest form.
        QTest::newRow("overlong not rejected") << QByteArray("\xC0\x80") << true;
        // Exactly 32,768 bytes: a sample this long may have been cut, so an unfinished last
        // character is forgiven.
        QTest::newRow("full sample cut") << QByteArray(32767, 'a') + "\xE2" << true;
    }

    void utf8Test()
    {
        QFETCH(QByteArray, sample);
        QFETCH(bool, passes);
        QCOMPARE(text_decoder::looksLikeUtf8(sample), passes);
    }

    // Each sample is given to both guesses, which answer with a byte order even when little points
    // to one. In the "window" row 256 bytes of little-endian pairs come first, and the 1,000
    // big-endian bytes after them would outvote them if they counted.
    void byteOrderGuesses_data()
    {
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<QByteArray>("utf16");
        QTest::addColumn<QByteArray>("utf32");
        QTest::newRow("little endian letters")
            << QByteArray("A\0B\0C\0\0\0", 8) << QByteArray("UTF-16LE") << QByteArray("UTF-32LE");
        QTest::newRow("big endian letters")
            << QByteArray("\0A\0B\0\0\0C", 8) << QByteArray("UTF-16BE") << QByteArray("UTF-32BE");
        // One zero lies on each side, and a tie goes to little endian.
        QTest::newRow("tie") << QByteArray("A\0\0B", 4) << QByteArray("UTF-16LE") << QByteArray("UTF-32LE");
        // The third byte has no partner, so only the pair 00 41 counts, which is big endian. There
        // is no full group of four, so the UTF-32 guess keeps its little-endian default.
        QTest::newRow("odd byte ignored") << QByteArray("\0A\0", 3) << QByteArray("UTF-16BE") << QByteArray("UTF-32LE");
        // Only the first 256 bytes count.
        QTest::newRow("window") << QByteArray("A\0", 2).repeated(128) + QByteArray("\0A", 2).repeated(500)
                                << QByteArray("UTF-16LE") << QByteArray("UTF-32LE");
    }

    void byteOrderGuesses()
    {
        QFETCH(QByteArray, sample);
        QFETCH(QByteArray, utf16);
        QFETCH(QByteArray, utf32);
        QCOMPARE(text_decoder::guessUtf16Order(sample), utf16);
        QCOMPARE(text_decoder::guessUtf32Order(sample), utf32);
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT is included here, after
// the class is complete.
GLIM_TEST_CLASS(TstTextDecoder)
#include "tst_textdecoder.moc"
