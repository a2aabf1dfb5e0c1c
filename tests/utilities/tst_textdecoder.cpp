#include "support/testsupport.h"
#include "utilities/textdecoder.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TstTextDecoder : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

    QString write(const QByteArray& bytes)
    {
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
        QTest::newRow("utf-32le bom") << QByteArray("\xFF\xFE\0\0A\0\0\0", 8) << QByteArray("UTF-32LE");
        QTest::newRow("utf-32be bom") << QByteArray("\0\0\xFE\xFF\0\0\0A", 8) << QByteArray("UTF-32BE");
        QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE\x41\0", 4) << QByteArray("UTF-16LE");
        QTest::newRow("utf-16be bom") << QByteArray("\xFE\xFF\0\x41", 4) << QByteArray("UTF-16BE");
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBFtext") << QByteArray("UTF-8");
        QTest::newRow("bom only, short") << QByteArray("\xFF\xFE", 2) << QByteArray("UTF-16LE");
        QTest::newRow("ascii") << QByteArray("plain ascii text\n") << QByteArray("UTF-8");
        QTest::newRow("utf-8 text") << QByteArray("caf\xC3\xA9 cr\xC3\xA8me") << QByteArray("UTF-8");

        // The 32,768th byte starts a three-byte character: the cut sample still passes.
        QByteArray cut(32767, 'a');
        cut += "\xE2\x82\xAC";
        cut += QByteArray(40000 - cut.size(), 'b');
        QTest::newRow("cut inside a character at the sample limit") << cut << QByteArray("UTF-8");
    }

    void detect()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(text_decoder::detectCharset(write(bytes)), expected);
        QBuffer buf(&bytes);
        QVERIFY(buf.open(QIODevice::ReadOnly));
        QCOMPARE(text_decoder::detectCharset(&buf), expected);
        QCOMPARE(buf.pos(), 0);
    }

    void statisticalDetection()
    {
        // Single-byte European text with accents: not UTF-8, and the detector's name passes through.
        const QByteArray latin = QByteArray("Le caf\xE9 est tr\xE8s bon, o\xF9 est la cr\xE8me br\xFBl\xE9"
                                            "e? "
                                            "Voil\xE0 d\xE9j\xE0 l'\xE9t\xE9. ")
                                     .repeated(20);
        const QByteArray name = text_decoder::detectCharset(write(latin));
        QVERIFY2(name != "UTF-8" && name == name.toUpper(), name.constData());

        // A single zero byte leaves otherwise plain text to the detector, which calls it ASCII: UTF-8.
        QByteArray withZero("abc def ghi");
        withZero[3] = '\0';
        QVERIFY(!text_decoder::looksLikeUtf8(withZero));
        QCOMPARE(text_decoder::detectCharset(write(withZero)), QByteArray("UTF-8"));
    }

    void failuresGiveUtf8()
    {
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
        QTest::newRow("ends inside a character") << QByteArray(99, 'a') + "\xE2" << false;
        QTest::newRow("zero byte") << QByteArray("a\0b", 3) << false;
        QTest::newRow("lone continuation") << QByteArray("a\x80") << false;
        QTest::newRow("lead F8") << QByteArray("\xF8\x80\x80\x80\x80") << false;
        QTest::newRow("lead FF") << QByteArray("\xFF") << false;
        QTest::newRow("bad continuation") << QByteArray("\xE2\x41\x41") << false;
        QTest::newRow("overlong not rejected") << QByteArray("\xC0\x80") << true;
        QTest::newRow("full sample cut") << QByteArray(32767, 'a') + "\xE2" << true;
    }

    void utf8Test()
    {
        QFETCH(QByteArray, sample);
        QFETCH(bool, passes);
        QCOMPARE(text_decoder::looksLikeUtf8(sample), passes);
    }

    void byteOrderGuesses_data()
    {
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<QByteArray>("utf16");
        QTest::addColumn<QByteArray>("utf32");
        QTest::newRow("little endian letters")
            << QByteArray("A\0B\0C\0\0\0", 8) << QByteArray("UTF-16LE") << QByteArray("UTF-32LE");
        QTest::newRow("big endian letters")
            << QByteArray("\0A\0B\0\0\0C", 8) << QByteArray("UTF-16BE") << QByteArray("UTF-32BE");
        QTest::newRow("tie") << QByteArray("A\0\0B", 4) << QByteArray("UTF-16LE") << QByteArray("UTF-32LE");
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

GLIM_TEST_CLASS(TstTextDecoder)
#include "tst_textdecoder.moc"
