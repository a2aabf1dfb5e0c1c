#include "app/singleinstance.h"
#include "platform/qtmessagewindow.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TstSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void wireFormat_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty list") << QStringList{} << QByteArray::fromHex("00000000");
        QTest::newRow("one empty string") << QStringList{QString("")} << QByteArray::fromHex("0000000100000000");
        QTest::newRow("null string") << QStringList{QString()} << QByteArray::fromHex("00000001ffffffff");
        QTest::newRow("ascii") << QStringList{"ab"} << QByteArray::fromHex("000000010000000400610062");
        QTest::newRow("cyrillic") << QStringList{QString::fromUtf8("Ж")} << QByteArray::fromHex("00000001000000020416");
    }
    void wireFormat()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, bytes);
        QCOMPARE(serializeForwardedArgs(args), bytes);
        QStringList back{"stale"};
        QVERIFY(deserializeForwardedArgs(bytes, &back));
        QCOMPARE(back, args);
    }

    void truncatedPayloadRefused()
    {
        QStringList out;
        QVERIFY(!deserializeForwardedArgs(QByteArray::fromHex("0000000200000004006100"), &out));
        QVERIFY(!deserializeForwardedArgs(QByteArray::fromHex("00"), &out));
    }

    void forwardReachesTheWindow()
    {
        glim::platform::QtMessageWindow window("TstForwardClass");
        QVERIFY(window.isValid());
        QStringList received;
        quint64 dwData = 0;
        quint64 wParam = 99;
        window.setHandler([&](const glim::platform::QtWindowMessage& m) {
            dwData = m.lParam;
            wParam = m.wParam;
            deserializeForwardedArgs(m.data, &received);
            return qint64(7);
        });
        const QStringList args{"/opt/Glim", "-t", QString::fromUtf8("/tmp/Прив ет.txt")};
        // The sender runs in another thread, as another process would; the window serves on this one.
        glim::platform::WindowHandle sentTo = 0;
        QThread* sender = QThread::create([&] { sentTo = forwardArgsToFirstInstance("TstForwardClass", args); });
        sender->start();
        QTRY_VERIFY(sender->isFinished());
        delete sender;
        QCOMPARE(sentTo, window.handle());
        QCOMPARE(dwData, quint64(5183));
        QCOMPARE(wParam, quint64(0));
        QCOMPARE(received, args);
    }

    void noWindowNothingSent()
    {
        QCOMPARE(forwardArgsToFirstInstance("TstNoSuchClass", {"x"}), glim::platform::WindowHandle(0));
    }

    void processNameCountsOwnProcesses()
    {
        // A uniquely named copy of sleep stands in for the program; names compare without regard to case.
        QTemporaryDir dir;
        const QString exe = dir.filePath("glimtstsleeper");
        QVERIFY(QFile::copy("/bin/sleep", exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
        qunsetenv("GLIM_TEST_INSTANCE");
        QVERIFY(!isAppExist4Uwp("GlimTstSleeper"));
        QProcess one, two;
        one.start(exe, {"30"});
        QVERIFY(one.waitForStarted());
        QVERIFY(!isAppExist4Uwp("GlimTstSleeper")); // one match: counted as the caller itself
        two.start(exe, {"30"});
        QVERIFY(two.waitForStarted());
        QVERIFY(isAppExist4Uwp("GLIMTSTSLEEPER"));
        QVERIFY(!isAppExist4Uwp("GlimTstSleep"));
        one.kill();
        two.kill();
        one.waitForFinished();
        two.waitForFinished();
    }
};

GLIM_TEST_CLASS(TstSingleInstance)
#include "tst_singleinstance.moc"
