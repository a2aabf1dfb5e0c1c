/*
 * Drives the process-wide logger through Qt's own message calls and judges it by the file it
 * leaves. A typical test calls setupLogger() with a path in a temporary folder, logs with qDebug()
 * or qWarning(), calls shutdownLogger() and only then reads the file, since lines pass through a
 * queue to a writer and may not be on disk earlier. The logger is shared state across the tests,
 * so one left running would carry over into the next. The filter test needs no logger and calls
 * the predicate directly.
 */
#include "services/logger.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

class TstLogger : public QObject {
    Q_OBJECT
private:
    // A file that can't be opened reads as empty text, just like an empty file. A check that some
    // text is absent therefore needs a companion check for text that must be there.
    static QString readAll(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

private slots:
    // Qt Test runs this after each test function and each data row, also when a failed QVERIFY has
    // returned early and skipped the test's own shutdown. After a test that did shut down, it is a
    // further call, which has to be harmless.
    void cleanup() { shutdownLogger(); }

    void filter_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("dropped");
        // The rows come in near-miss pairs that pin how each pattern matches: the setGeometry and
        // highlighter texts count only at the very start, so one leading blank or a tag lets the
        // message through, while the locales text counts anywhere but only in this letter case.
        QTest::newRow("setGeometry prefix") << "QWindowsWindow::setGeometry: Unable to set" << true;
        QTest::newRow("setGeometry after a blank") << " QWindowsWindow::setGeometry: x" << false;
        QTest::newRow("webengine locales inside") << "x Qt WebEngine locales y" << true;
        QTest::newRow("webengine locales lower case") << "qt webengine locales" << false;
        QTest::newRow("process destroyed") << "QProcess: Destroyed while process (\"7z\") is still running." << true;
        QTest::newRow("highlighter prefix") << "CodeSyntaxHighlighter rules" << true;
        QTest::newRow("highlighter after tag") << "[text] CodeSyntaxHighlighter rules" << false;
        QTest::newRow("ordinary") << "[app] ins 12 ms" << false;
    }
    void filter()
    {
        QFETCH(QString, message);
        QFETCH(bool, dropped);
        QCOMPARE(isFilteredLogMessage(message), dropped);
    }

    void writesQtMessagesIntoTheFile()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("glim.log");
        setupLogger(path);
        QVERIFY(appLogger());
        qDebug() << "[app]"
                 << "debug line" << QString("quoted");
        qWarning() << "[app]"
                   << "warning line";
        qDebug() << "QWindowsWindow::setGeometry: dropped";
        qDebug() << "Grüße ✓";
        shutdownLogger();
        QVERIFY(!appLogger());

        const QString text = readAll(path);
        const QStringList lines = text.split('\n');
        // The run starts with blank lines, then the path record.
        QVERIFY2(text.contains(QString("  log: \"%1\"").arg(path)), qPrintable(text));
        QVERIFY(text.indexOf("\n\n") < text.indexOf("log: \""));
        QVERIFY(lines.first().startsWith('['));
        // The stamp is 27 characters long: 1 for the bracket, 10 for the date, 1 blank, 12 for the
        // time with milliseconds, 1 for the closing bracket and 2 blanks. The mid(27) calls below
        // rely on this, so a changed pattern needs a new offset there.
        const QRegularExpression stamp(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]  )");
        QString debugLine, warnLine;
        for (const QString& l : lines) {
            if (l.contains("debug line"))
                debugLine = l;
            if (l.contains("warning line"))
                warnLine = l;
        }
        QVERIFY(stamp.match(debugLine).hasMatch());
        QVERIFY(stamp.match(warnLine).hasMatch());
        // No level and no source in the line: a warning looks like a debug line.
        QCOMPARE(debugLine.mid(27), QString("[app] debug line \"quoted\""));
        QCOMPARE(warnLine.mid(27), QString("[app] warning line"));
        QVERIFY(!text.contains("setGeometry"));
        QVERIFY(text.contains(QString::fromUtf8("Grüße ✓")));
    }

    // The queue made ahead serves the first logger, through more messages than it holds (a full queue blocks the
    // caller); the next logger makes its own.
    void preparedQueueServesTheFirstLogger()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("glim.log");
        prepareLogQueue();
        prepareLogQueue(); // a second call changes nothing
        setupLogger(path);
        QVERIFY(appLogger());
        constexpr int kLines = 9000;
        for (int i = 0; i < kLines; ++i)
            qDebug().noquote() << "queued" << i;
        shutdownLogger();
        const QString text = readAll(path);
        int at = 0;
        for (int i = 0; i < kLines; ++i) {
            const int next = text.indexOf(QStringLiteral("  queued %1\n").arg(i), at);
            QVERIFY2(next >= 0, qPrintable(QStringLiteral("line %1 missing or out of order").arg(i)));
            at = next;
        }

        setupLogger(path);
        qDebug() << "[app]"
                 << "second logger";
        shutdownLogger();
        QVERIFY(readAll(path).contains("second logger"));
    }

    // Several threads at once, far more lines than the queue holds: every line arrives, each thread's in order.
    void burstFromThreadsLosesNothing()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("glim.log");
        setupLogger(path);
        QVERIFY(appLogger());
        constexpr int kThreads = 4;
        constexpr int kLines = 5000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop changes t while earlier
            // threads still run.
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    qDebug().noquote() << "burst" << t << i;
            });
        }
        // Joined before the shutdown, so that each line is logged while the logger still exists,
        // and before any check that could return and destroy a joinable thread, which would end
        // the program.
        for (std::thread& thread : threads)
            thread.join();
        shutdownLogger();
        const QString text = readAll(path);
        for (int t = 0; t < kThreads; ++t) {
            // The search restarts at the top for each thread: lines of different threads may
            // interleave freely, and order is promised only within one.
            int at = 0;
            for (int i = 0; i < kLines; ++i) {
                const int next = text.indexOf(QStringLiteral("  burst %1 %2\n").arg(t).arg(i), at);
                QVERIFY2(next >= 0,
                         qPrintable(QStringLiteral("thread %1 line %2 missing or out of order").arg(t).arg(i)));
                at = next;
            }
        }
    }

    // A thread that never waits for the writer logs into the same file, with the pattern of the others; a burst past
    // its queue loses only its own oldest lines, and says how many, while the other threads lose none.
    void neverWaitingThreadSharesTheFile()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("glim.log");
        setupLogger(path);
        QVERIFY(appLogger());
        constexpr int kLines = 20000;
        std::thread keys([] {
            // Applies to the calling thread, so it has to run inside it and ahead of its first
            // line.
            logNeverWaitsOnThisThread();
            qDebug().noquote() << "keys first";
            for (int i = 0; i < kLines; ++i)
                qDebug().noquote() << "keys" << i;
            qDebug().noquote() << "keys last";
        });
        std::thread other([] {
            for (int i = 0; i < kLines; ++i)
                qDebug().noquote() << "other" << i;
        });
        keys.join();
        other.join();
        const std::size_t dropped = droppedLogLines();
        shutdownLogger();
        const QString text = readAll(path);
        // The last line must survive any overrun because the oldest are given up first. Anchoring
        // the pattern at both ends also shows that nothing but the stamp precedes the text.
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d{4}/\\d\\d/\\d\\d [\\d:.]+\\]  keys last$"),
                                   QRegularExpression::MultilineOption)
                    .match(text)
                    .hasMatch());
        int at = 0;
        for (int i = 0; i < kLines; ++i) {
            const int next = text.indexOf(QStringLiteral("  other %1\n").arg(i), at);
            QVERIFY2(next >= 0, qPrintable(QStringLiteral("other line %1 missing or out of order").arg(i)));
            at = next;
        }
        // Whether lines are lost depends on how fast the writer runs, so both outcomes pass: with
        // losses the notice must be in the file, without them the very first line, which would be
        // the first to go, must be.
        if (dropped > 0)
            QVERIFY(text.contains(QStringLiteral("lines dropped, the writer fell behind")));
        else
            QVERIFY(text.contains(QStringLiteral("  keys first\n")));
    }

    void consoleOnlyForEmptyPath()
    {
        setupLogger(QString());
        QVERIFY(!appLogger());
    }

    void unwritableFolderFallsBack()
    {
        // Folders can't be created below /proc, whatever rights the test runs with, so this path
        // fails for root too. The message afterwards has to get through without a file logger.
        setupLogger("/proc/glim-no-such-dir/sub/glim.log");
        QVERIFY(!appLogger());
        qDebug() << "still fine";
    }

    void rotatesAtThreeMiB()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("glim.log");
        const QString backup = tmp.filePath("glim.1.log");
        setupLogger(path);
        const QString chunk(1000, QChar('x'));
        for (int i = 0; i < 3300; ++i)
            qDebug().noquote() << "first" << i << chunk;
        shutdownLogger();
        QVERIFY(QFile::exists(backup));
        QVERIFY(QFileInfo(backup).size() <= qint64(kLogMaxFileSize));
        QVERIFY(QFileInfo(path).size() < qint64(kLogMaxFileSize));
        QVERIFY(readAll(backup).contains("first 0 "));

        // A second run appends (no rotation on open); a second rotation replaces the backup.
        setupLogger(path);
        for (int i = 0; i < 3300; ++i)
            qDebug().noquote() << "second" << i << chunk;
        shutdownLogger();
        const QString b = readAll(backup);
        QVERIFY(!b.contains("first 0 "));
        QVERIFY(b.contains("second"));
        // Just the log and one backup: a rotation must not leave further numbered files.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files).size(), 2);
    }

    // A second shutdown (the end of the program after an earlier one) keeps the file whole and the messages flowing
    // to the console; a later start appends to the same file.
    void shutdownTwiceIsHarmless()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("glim.log");
        setupLogger(path);
        qDebug() << "[app]"
                 << "before the end";
        shutdownLogger();
        const QString once = readAll(path);
        QVERIFY(once.contains("before the end"));
        shutdownLogger();
        QVERIFY(!appLogger());
        qDebug() << "[app]"
                 << "after the end";
        // Equality with the earlier copy proves both that the second shutdown wrote nothing and
        // that a message logged without a logger stays out of the file.
        QCOMPARE(readAll(path), once);
        setupLogger(path);
        qDebug() << "[app]"
                 << "next run";
        shutdownLogger();
        const QString again = readAll(path);
        QVERIFY(again.startsWith(once));
        QVERIFY(again.contains("next run"));
        // The message logged between the runs must not have been kept and written by the next
        // logger either.
        QVERIFY(!again.contains("after the end"));
    }
};

GLIM_TEST_CLASS(TstLogger)
#include "tst_logger.moc"
