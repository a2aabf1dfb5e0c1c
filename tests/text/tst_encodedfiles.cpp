// Text files of other projects' encoding test suites (tests/text/data/encodings, origins in its README), read the way
// the text view reads them: the parser names the encoding, every line decodes to its characters, and the search
// finds a word of the text.
#include "external/libiconvwrapper.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"
#include "viewers/text/ChunkView/chunksearchworker.h"
#include "viewers/text/linedecoder.h"
#include "viewers/text/textparser.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QList<ChunkTextMatch>)

class TstEncodedFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void readsAndFinds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("dropBom"); // bytes of a byte-order mark the test removes first
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("word");
        QTest::newRow("UTF-16BE, figures") << "nobom-utf16be.txt" << 0 << "UTF-16BE" << "DateTime";
        QTest::newRow("UTF-16LE, figures") << "nobom-utf16le.txt" << 0 << "UTF-16LE" << "1.08332";
        QTest::newRow("UTF-32BE, figures") << "nobom-utf32be.txt" << 0 << "UTF-32BE" << "DateTime";
        // Old Italic letters: pairs of surrogates in UTF-16, beyond 16 bits in UTF-32.
        QTest::newRow("UTF-16BE, plane 1") << "plane1-utf-16be.html" << 0 << "UTF-16BE" << "\U00010313\U00010300";
        QTest::newRow("UTF-16LE, plane 1") << "plane1-utf-16le.html" << 0 << "UTF-16LE" << "\U00010313\U00010300";
        QTest::newRow("UTF-32BE, plane 1") << "plane1-utf-32be.html" << 0 << "UTF-32BE" << "\U00010313\U00010300";
        QTest::newRow("UTF-32LE, plane 1") << "plane1-utf-32le.html" << 0 << "UTF-32LE" << "\U00010313\U00010300";
        // Korean and English with the mark taken off: few zero bytes in the Korean.
        QTest::newRow("UTF-16LE, Korean") << "ko-utf-16le-bom.txt" << 2 << "UTF-16LE" << "유니코드";
        QTest::newRow("UTF-32BE, Korean") << "ko-utf-32be-bom.txt" << 4 << "UTF-32BE" << "유니코드";
        QTest::newRow("UTF-16BE, English") << "fr-utf-16be-bom.txt" << 2 << "UTF-16BE" << "variable-length";
        QTest::newRow("ISO-2022-JP") << "iso-2022-jp_ude_1.txt" << 0 << "ISO-2022-JP" << "アプリケーション";
        QTest::newRow("ISO-2022-KR, one line") << "iso-2022-kr_ude_iso1.txt" << 0 << "ISO-2022-KR" << "예수";
        QTest::newRow("ISO-2022-KR, lines") << "iso-2022-kr_ude_iso2.txt" << 0 << "ISO-2022-KR" << "북조선";
        // A character only Windows' Japanese has, and the backslash that Shift_JIS would read as a yen sign.
        QTest::newRow("CP932, its own characters") << "cp932-hardsoft.at.webry.info.xml" << 0 << "CP932" << "№";
        QTest::newRow("CP932, backslash") << "cp932-hardsoft.at.webry.info.xml" << 0 << "CP932" << "</h4>\\n";
        QTest::newRow("Shift_JIS") << "cp932-grebeweb.net.xml" << 0 << "CP932" << "空も飛ぶし水にも潜る";
    }
    void readsAndFinds()
    {
        QFETCH(QString, file);
        QFETCH(int, dropBom);
        QFETCH(QString, charset);
        QFETCH(QString, word);
        QFile source(glimtest::sourceDir() + QStringLiteral("/tests/text/data/encodings/") + file);
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        const QByteArray bytes = source.readAll().mid(dropBom);
        const QString path = m_dir.filePath(file);
        {
            QFile copy(path);
            QVERIFY(copy.open(QIODevice::WriteOnly));
            QCOMPARE(copy.write(bytes), bytes.size());
        }

        auto* parser = new TextParser(nullptr);
        parser->setPath(path);
        QSignalSpy done(parser, &TextParser::sigDone);
        parser->run();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(2).toString(), charset);
        const LineBreaker index = done.first().at(1).value<LineBreaker>();
        QVERIFY(index.size() >= 1);

        // Every line as the view shows it: no character lost, and the word among them.
        IconvConverter converter(charset);
        QVERIFY(converter.errorString().isEmpty());
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        QString all;
        for (qsizetype line = 0; line < index.size(); ++line) {
            QString text;
            bool truncated = false;
            QVERIFY(glim_text::decodeLine(data, bytes.size(), index, quint64(line), 100000, converter, text, truncated,
                                          nullptr));
            QVERIFY2(!text.contains(QChar::ReplacementCharacter),
                     qPrintable(QStringLiteral("line %1: %2").arg(line).arg(text)));
            all += text;
        }
        QVERIFY2(all.contains(word), qPrintable(all.left(300)));

        ChunkSearchWorker worker;
        QSignalSpy found(&worker, &ChunkSearchWorker::searchFinished);
        worker.setCurrentSeq(1);
        worker.performSearch(data, qulonglong(bytes.size()), nullptr, index, charset, 100000, word, true, 1);
        QCOMPARE(found.size(), 1);
        const auto matches = found.first().at(1).value<QList<ChunkTextMatch>>();
        QVERIFY(!matches.isEmpty());
        QString hitLine;
        bool truncated = false;
        QVERIFY(glim_text::decodeLine(data, bytes.size(), index, quint64(matches.first().line), 100000, converter,
                                      hitLine, truncated, nullptr));
        QCOMPARE(hitLine.mid(matches.first().column, matches.first().length), word);
    }
};

GLIM_TEST_CLASS(TstEncodedFiles)
#include "tst_encodedfiles.moc"
