#include "services/crashreporter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstCrashReporter : public QObject {
    Q_OBJECT
private:
    static QString fake() { return glimtest::testsDir() + "/crashfake"; }

private slots:
    void reportOnCrash_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("signal");
        QTest::newRow("segv") << "segv"
                              << "signal: 11 (SIGSEGV)";
        QTest::newRow("abort") << "abort"
                               << "signal: 6 (SIGABRT)";
        QTest::newRow("stack overflow") << "overflow"
                                        << "signal: 11 (SIGSEGV)";
        QTest::newRow("stack overflow on a thread") << "threadoverflow"
                                                    << "signal: 11 (SIGSEGV)";
    }
    void reportOnCrash()
    {
        QFETCH(QString, how);
        QFETCH(QString, signal);
        QTemporaryDir data;
        QProcess p;
        p.start(fake(), {data.path() + "/", "4.8.0", how});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit); // the process still dies of its signal
        QVERIFY(p.readAllStandardOutput().startsWith("started"));
        const QDir db(data.path() + "/sentry");
        const QStringList reports = db.entryList({"crash-*.txt"}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        QFile f(db.filePath(reports.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(int(f.permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
        const QString text = QString::fromLocal8Bit(f.readAll());
        QVERIFY2(text.contains("release: Glim@4.8.0"), qPrintable(text));
        QVERIFY(text.contains(signal));
        const QString trace = text.section("backtrace:\n", 1);
        QVERIFY2(trace.count('\n') >= 3, qPrintable(text));
    }

    void skippedForDevelopmentVersion()
    {
        QTemporaryDir data;
        QProcess p;
        p.start(fake(), {data.path() + "/", "0.0.1", "none"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("not started\nclosed 0\n"));
        QVERIFY(!QDir(data.path() + "/sentry").exists());
    }

    void statusFields()
    {
        QVERIFY(!closeCrashReporter());
        QVERIFY(!initCrashReporter("/data/", "Glim", "0.0.1"));
        const CrashReporterStatus& st = crashReporterStatus();
        QCOMPARE(st.databasePath, QString("/data/sentry"));
        QCOMPARE(st.release, QString("Glim@0.0.1"));
        QVERIFY(st.handlerPath.isEmpty());
        QCOMPARE(st.initResult, -1);
        QVERIFY(!st.initialized);
        // The folder is joined without a separator, as given.
        initCrashReporter("/data", "Glim", "0.0.1");
        QCOMPARE(crashReporterStatus().databasePath, QString("/datasentry"));
        QVERIFY(!closeCrashReporter());
    }
};

GLIM_TEST_CLASS(TstCrashReporter)
#include "tst_crashreporter.moc"
