/*
 * Checks how a second start hands its command line to the first, and how a start learns that it is
 * not the first. Argument lists go through the byte format in both directions, then through a real
 * message window that this thread serves while another thread sends. The lock tests play a foreign
 * holder with a second NamedMutex and switch GLIM_RUNTIME_DIR, which belongs to the whole process,
 * to ask about another folder.
 */
#include "app/singleinstance.h"
#include "platform/core/namedmutex.h"
#include "platform/qtmessagewindow.h"
#include "support/testsupport.h"

#include <QCoreApplication>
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
        // The length ffffffff marks a null string, where an empty one has length 0. Only the bytes
        // tell the two rows apart: QString compares null and empty as equal, so the way back would
        // not notice a mix-up.
        QTest::newRow("null string") << QStringList{QString()} << QByteArray::fromHex("00000001ffffffff");
        // Big-endian: one string, 4 bytes long, then the UTF-16 units 0061 and 0062. The length
        // counts bytes, not characters.
        QTest::newRow("ascii") << QStringList{"ab"} << QByteArray::fromHex("000000010000000400610062");
        QTest::newRow("cyrillic") << QStringList{QString::fromUtf8("Ж")} << QByteArray::fromHex("00000001000000020416");
    }
    void wireFormat()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, bytes);
        QCOMPARE(serializeForwardedArgs(args), bytes);
        // The old entry must be gone afterwards; even an empty list has to replace it.
        QStringList back{"stale"};
        QVERIFY(deserializeForwardedArgs(bytes, &back));
        QCOMPARE(back, args);
    }

    void truncatedPayloadRefused()
    {
        QStringList out;
        // Two strings are announced, and the first claims 4 bytes where 3 remain.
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
        // Polling keeps this thread's events going, so the window can be served; QThread::wait()
        // would block it.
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

    // Another holder of the instance lock is another instance only when it shares the runtime folder.
    void instanceLockOfTheRuntimeFolder_data()
    {
        QTest::addColumn<bool>("heldByOther");
        QTest::addColumn<bool>("otherFolder");
        QTest::addColumn<bool>("exists");
        QTest::newRow("free") << false << false << false;
        QTest::newRow("held in the same folder") << true << false << true;
        QTest::newRow("held in another folder") << true << true << false;
    }
    void instanceLockOfTheRuntimeFolder()
    {
        QFETCH(bool, heldByOther);
        QFETCH(bool, otherFolder);
        QFETCH(bool, exists);
        // A name per row, because a successful first start keeps its lock after the call.
        const QString app = QStringLiteral("TstApp_") + QTest::currentDataTag();
        QTemporaryDir other;
        QVERIFY(other.isValid());
        const QByteArray ownFolder = qgetenv("GLIM_RUNTIME_DIR");
        // Another process's hold: an flock through its own open file conflicts with ours.
        glim::platform::NamedMutex holder((app + "Instance").toStdString());
        if (heldByOther)
            QVERIFY(holder.tryLock());
        // The holder took its lock under the old folder, so only the question moves.
        if (otherFolder)
            qputenv("GLIM_RUNTIME_DIR", (other.path() + "/run").toLocal8Bit());
        const bool answer = isAppExist4Uwp(app);
        // Restored ahead of the comparison, since a failed QCOMPARE returns at once and later
        // tests would inherit the temporary folder.
        qputenv("GLIM_RUNTIME_DIR", ownFolder);
        QCOMPARE(answer, exists);
        if (!heldByOther) {
            // The first instance keeps its name taken: a later start sees it, again and again.
            glim::platform::NamedMutex later((app + "Instance").toStdString());
            QVERIFY(!later.tryLock());
            // A name already taken is an ordinary refusal, not an error.
            QVERIFY(later.error().empty());
            QVERIFY(!isAppExist4Uwp(app));
        }
    }
};

GLIM_TEST_CLASS(TstSingleInstance)
#include "tst_singleinstance.moc"
