// GlimViewer's command line: options before and after the path, the separator, values that are refused, and the
// trailing quote a shell verb can leave.
#include "app/viewercli.h"
#include "support/testsupport.h"

#include <QTest>

// Feeds argument lists to parseViewerArgs and compares the ViewerCli it fills with what each row
// expects. Every row starts from a fresh ViewerCli, so -1 for the seek and 120000 for the timeout
// are what stays when no argument sets them. A refused row ends after the return value and, for a
// leading --seek-ms=, the error text. The switches that have no column in the table are checked
// apart, in one call.
class TestViewerCli : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<qint64>("seekMs");
        QTest::addColumn<int>("timeout");
        QTest::newRow("none") << QStringList{} << false << "" << false << qint64(-1) << 120000;
        QTest::newRow("separator alone") << QStringList{"--"} << false << "" << false << qint64(-1) << 120000;
        QTest::newRow("path then option")
            << QStringList{"/a", "--fullscreen"} << true << "/a" << true << qint64(-1) << 120000;
        QTest::newRow("option then path")
            << QStringList{"--fullscreen", "/a"} << true << "/a" << true << qint64(-1) << 120000;
        QTest::newRow("option after separator is a path")
            << QStringList{"--", "--fullscreen"} << true << "--fullscreen" << false << qint64(-1) << 120000;
        QTest::newRow("two paths") << QStringList{"--", "/a", "/b"} << false << "/a" << false << qint64(-1) << 120000;
        QTest::newRow("path, separator, path")
            << QStringList{"/a", "--", "/b"} << false << "/a" << false << qint64(-1) << 120000;
        // Only the first separator counts as one. The second is taken as the path, which makes
        // "/a" a second path, and two paths are refused.
        QTest::newRow("second separator is the path")
            << QStringList{"--", "--", "/a"} << false << "--" << false << qint64(-1) << 120000;
        QTest::newRow("seek") << QStringList{"--seek-ms=83120", "--", "/a"} << true << "/a" << false << qint64(83120)
                              << 120000;
        // The sign is not checked, so -5 is stored as given, although -1 is also the value found
        // when no seek was asked for.
        QTest::newRow("negative seek accepted")
            << QStringList{"--seek-ms=-5", "/a"} << true << "/a" << false << qint64(-5) << 120000;
        QTest::newRow("empty seek") << QStringList{"--seek-ms=", "/a"} << false << "" << false << qint64(-1) << 120000;
        QTest::newRow("fractional seek") << QStringList{"--seek-ms=1.5", "/a"} << false << "" << false << qint64(-1)
                                         << 120000;
        QTest::newRow("seek without value")
            << QStringList{"--seek-ms", "/a"} << false << "" << false << qint64(-1) << 120000;
        QTest::newRow("capital option") << QStringList{"--FULLSCREEN", "/a"} << false << "" << false << qint64(-1)
                                        << 120000;
        QTest::newRow("dash alone") << QStringList{"-", "/a"} << false << "" << false << qint64(-1) << 120000;
        QTest::newRow("wait-file with value")
            << QStringList{"--wait-file=1", "/a"} << false << "" << false << qint64(-1) << 120000;
        // Unlike a bad seek, a timeout out of range does not refuse the command line: 4999 is just
        // under the accepted 5000, so the default of 120000 stays.
        QTest::newRow("timeout too small")
            << QStringList{"--wait-timeout=4999", "/a"} << true << "/a" << false << qint64(-1) << 120000;
        QTest::newRow("timeout too large")
            << QStringList{"--wait-timeout=600001", "/a"} << true << "/a" << false << qint64(-1) << 120000;
        QTest::newRow("timeout bounds") << QStringList{"--wait-timeout=5000", "/a"} << true << "/a" << false
                                        << qint64(-1) << 5000;
        // A value that is no number leaves the earlier one alone: 10000 is stored, "abc" is passed
        // over, and the result is 10000 and not the default.
        QTest::newRow("timeout kept over a bad one") << QStringList{"--wait-timeout=10000", "--wait-timeout=abc", "/a"}
                                                     << true << "/a" << false << qint64(-1) << 10000;
        QTest::newRow("trailing quote") << QStringList{"--", "C:/x y\""} << true << "C:/x y" << false << qint64(-1)
                                        << 120000;
        // One quote at most is taken off the end, so /a"" becomes /a" and not /a.
        QTest::newRow("two trailing quotes keep one")
            << QStringList{"--", "/a\"\""} << true << "/a\"" << false << qint64(-1) << 120000;
        // Taking the quote off leaves an empty path, which is refused as if no path had been
        // given.
        QTest::newRow("only a quote") << QStringList{"--", "\""} << false << "" << false << qint64(-1) << 120000;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(QString, path);
        QFETCH(bool, fullscreen);
        QFETCH(qint64, seekMs);
        QFETCH(int, timeout);
        ViewerCli cli;
        QCOMPARE(parseViewerArgs(args, cli), ok);
        if (!ok) {
            // The message quotes the whole argument and not just its value: for --seek-ms=1.5 it
            // reads bad --seek-ms '--seek-ms=1.5'. For an empty list value(0) gives an empty
            // string, so the "none" row passes by here.
            if (args.value(0).startsWith(QLatin1String("--seek-ms=")))
                QCOMPARE(cli.error, QStringLiteral("bad --seek-ms '%1'").arg(args.value(0)));
            return;
        }
        QCOMPARE(cli.path, path);
        QCOMPARE(cli.fullscreen, fullscreen);
        QCOMPARE(cli.seekMs, seekMs);
        QCOMPARE(cli.waitTimeoutMs, timeout);
    }

    // A switch given twice is accepted and stays set; it does not toggle back.
    void flags()
    {
        ViewerCli cli;
        QVERIFY(parseViewerArgs({"--readonly", "--wait-file", "--readonly", "--", "/a"}, cli));
        QVERIFY(cli.readonly);
        QVERIFY(cli.waitFile);
    }
};

GLIM_TEST_CLASS(TestViewerCli)
#include "tst_viewercli.moc"
