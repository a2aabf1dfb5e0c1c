#include "support/flush.h"
#include "support/testsupport.h"
#include "utilities/remarks/remarkhelper.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>

Q_DECLARE_METATYPE(RemarkHelper::Presence)

namespace {

std::atomic<bool> g_enabled{true};

QString peer()
{
    return glimtest::testsDir() + QStringLiteral("/remarkpeer");
}

QString library()
{
    return glimtest::binDir() + QStringLiteral("/libglim_remarks.so");
}

} // namespace

class TstRemarks : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;
    RemarkHelper* front() { return RemarkHelper::instance(); }

    int runPeer(const QStringList& args, QByteArray* out = nullptr)
    {
        QProcess p;
        p.start(peer(), QStringList{library(), m_data.path() + '/'} + args);
        if (!p.waitForFinished(60000))
            return -100;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
    }

    // Every probe task has run (they run on the global pool) and its queued answer has been delivered.
    static bool allProbesDelivered()
    {
        return QThreadPool::globalInstance()->waitForDone(30000) && glimtest::flushPostedEvents();
    }

    static QList<RemarkHelper::Presence> one(RemarkHelper::Presence p) { return {p}; }

    // The presences emitted for `path`, in order.
    static QList<RemarkHelper::Presence> answers(const QSignalSpy& spy, const QString& path)
    {
        QList<RemarkHelper::Presence> out;
        for (const auto& args : spy)
            if (args.at(0).toString() == path)
                out << args.at(1).value<RemarkHelper::Presence>();
        return out;
    }

private slots:
    void notReadyBeforeInit()
    {
        QSignalSpy spy(front(), &RemarkHelper::sigProbeResult);
        front()->probe(QString());
        front()->probe(QStringLiteral("/x"));
        QCOMPARE(spy.count(), 2); // both at once
        QCOMPARE(answers(spy, QString()), one(RemarkHelper::Presence::Unknown));
        QCOMPARE(answers(spy, QStringLiteral("/x")), one(RemarkHelper::Presence::Unknown));
        QCOMPARE(front()->readRemark(QString()), -2);
        QCOMPARE(front()->writeRemark(QString(), QStringLiteral("t")), -2);
        QCOMPARE(front()->readRemark(QStringLiteral("/x")), -1);
        QCOMPARE(front()->writeRemark(QStringLiteral("/x"), QStringLiteral("t")), -1);
        QVERIFY(!front()->isEnabled());
    }

    // Held back, the library is not loaded until asked: a probe made meanwhile is answered from the store's absence
    // without it, and a caller waiting for the library is answered once the hold ends, still without it while no
    // store exists; a write loads it.
    void loadLibraryHeldBack()
    {
        RemarkHelper::setLibraryDir(glimtest::binDir());
        front()->init(
            m_data.path() + '/', [] { return g_enabled.load(); }, true);
        const QString early = QStringLiteral("/docs/early.txt");
        QSignalSpy spy(front(), &RemarkHelper::sigProbeResult);
        int called = 0;
        QObject gone;
        auto* dropped = new QObject;
        front()->whenLoaded(&gone, [&called] { ++called; });
        front()->whenLoaded(dropped, [] { QFAIL("ran for a deleted context"); });
        delete dropped;
        front()->probe(early);
        front()->probe(early); // one answer for both
        QTRY_COMPARE(answers(spy, early), one(RemarkHelper::Presence::None));
        QVERIFY(allProbesDelivered());
        QCOMPARE(spy.count(), 1);
        QVERIFY(!front()->isLoaded());
        QCOMPARE(called, 0);

        front()->endHold();
        QTRY_COMPARE(called, 1);
        front()->endHold();                                             // nothing more
        front()->init(m_data.path() + "/other/", [] { return false; }); // ignored
        QVERIFY(front()->isEnabled());
        QCOMPARE(front()->readRemark(early), 0);
        QVERIFY(!front()->isLoaded());

        QCOMPARE(front()->writeRemark(early, QStringLiteral("now")), 1);
        QVERIFY(front()->isLoaded());
        front()->whenLoaded(&gone, [&called] { ++called; }); // at once now
        QCOMPARE(called, 2);
        QCOMPARE(front()->writeRemark(early, QString()), 1); // removed again for the cases below
        QVERIFY(allProbesDelivered());
    }

    void probeWriteRead()
    {
        const QString path = QStringLiteral("/docs/a.txt");
        QSignalSpy spy(front(), &RemarkHelper::sigProbeResult);
        front()->probe(path);
        front()->probe(path); // joins the running task
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(answers(spy, path), one(RemarkHelper::Presence::None));
        QVERIFY(allProbesDelivered()); // a second task for the joined probe would have answered by now
        QCOMPARE(spy.count(), 1);

        front()->probe(path); // cached: answered inside the call
        QCOMPARE(spy.count(), 2);

        QCOMPARE(front()->writeRemark(path, QStringLiteral("hello")), 1);
        QTRY_COMPARE(answers(spy, path).last(), RemarkHelper::Presence::Has);

        QString text;
        quint64 stamp = 0;
        QCOMPARE(front()->readRemark(path, &text, &stamp), 1);
        QCOMPARE(text, QStringLiteral("hello"));
        QVERIFY(stamp > 0);
        QCOMPARE(front()->readRemark(path, nullptr, nullptr), 1);

        // Case matters on this system: another path.
        QCOMPARE(front()->readRemark(QStringLiteral("/docs/A.txt"), &text), 0);
        QVERIFY(text.isEmpty());
    }

    void longRemarkNeedsSecondRead()
    {
        const QString path = QStringLiteral("/docs/long.txt");
        const QString remark = QString(3000, QChar(0x263A));
        QCOMPARE(front()->writeRemark(path, remark), 1);
        QString text;
        QCOMPARE(front()->readRemark(path, &text), 1);
        QCOMPARE(text, remark);
        QCOMPARE(front()->writeRemark(path, QString(4097, 'x')), -4);
        QCOMPARE(front()->readRemark(path, &text), 1);
        QCOMPARE(text, remark);
    }

    void switchedOff()
    {
        g_enabled = false;
        auto restore = qScopeGuard([] { g_enabled = true; });
        QSignalSpy spy(front(), &RemarkHelper::sigProbeResult);
        front()->probe(QStringLiteral("/docs/a.txt"));
        QCOMPARE(answers(spy, QStringLiteral("/docs/a.txt")), one(RemarkHelper::Presence::None));
        QVERIFY(!front()->isEnabled());
        QCOMPARE(front()->writeRemark(QStringLiteral("/docs/a.txt"), QStringLiteral("no")), -1);
        QString text;
        QCOMPARE(front()->readRemark(QStringLiteral("/docs/a.txt"), &text), 1); // reads ignore the switch
        g_enabled = true;
    }

    void writeFromWorkerRefreshesLater()
    {
        const QString path = QStringLiteral("/docs/worker.txt");
        QSignalSpy spy(front(), &RemarkHelper::sigProbeResult);
        const int r = QtConcurrent::run([&] { return front()->writeRemark(path, QStringLiteral("w")); }).result();
        QCOMPARE(r, 1);
        QCOMPARE(spy.count(), 0); // the refresh is queued to the main thread
        QTRY_COMPARE(answers(spy, path), one(RemarkHelper::Presence::Has));
    }

    void staleAnswerIsDropped()
    {
        // The probe started before the write may answer "none"; only the probe after the write is heard.
        const QString path = QStringLiteral("/docs/race.txt");
        QSignalSpy spy(front(), &RemarkHelper::sigProbeResult);
        front()->probe(path);
        QCOMPARE(front()->writeRemark(path, QStringLiteral("r")), 1);
        QTRY_COMPARE(answers(spy, path), one(RemarkHelper::Presence::Has));
        QVERIFY(allProbesDelivered()); // the stale probe's answer has arrived too, and was dropped
        QCOMPARE(answers(spy, path), one(RemarkHelper::Presence::Has));
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("-6") << -6 << "Remark storage is full (2,000 entries) and cannot be saved";
        QTest::newRow("-5") << -5 << "File is read-only, cannot edit remarks";
        QTest::newRow("-4") << -4 << "Remark exceeds 8KB limit, not saved";
        QTest::newRow("-1") << -1 << "Cannot write to file";
        QTest::newRow("-2") << -2 << "Failed to save remark";
        QTest::newRow("0") << 0 << "Failed to save remark";
    }

    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(RemarkHelper::errorText(code), text);
    }

    void crossProcess()
    {
        QVERIFY2(QFile::exists(peer()), qPrintable(peer()));
        // Written here, read there.
        QByteArray out;
        QCOMPARE(runPeer({"read", "/docs/a.txt"}, &out), 0);
        QCOMPARE(QString::fromUtf8(out), QStringLiteral("hello"));
        // Written there, read here.
        QCOMPARE(runPeer({"write", "/docs/b.txt", QStringLiteral("from the other process \u00e9")}), 0);
        QString text;
        QCOMPARE(front()->readRemark(QStringLiteral("/docs/b.txt"), &text), 1);
        QCOMPARE(text, QStringLiteral("from the other process \u00e9"));
    }

    void concurrentWriters()
    {
        QProcess a, b;
        a.start(peer(), {library(), m_data.path() + '/', "writemany", "/a/", "150"});
        b.start(peer(), {library(), m_data.path() + '/', "writemany", "/b/", "150"});
        int failures = 0;
        for (int i = 0; i < 150; ++i)
            failures += front()->writeRemark(QStringLiteral("/c/%1").arg(i), QStringLiteral("here")) == 1 ? 0 : 1;
        QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QCOMPARE(failures, 0);
        QString text;
        QCOMPARE(front()->readRemark(QStringLiteral("/a/149"), &text), 1);
        QCOMPARE(text, QStringLiteral("peer 149"));
        QCOMPARE(front()->readRemark(QStringLiteral("/b/0"), &text), 1);
    }

    void storageLimit()
    {
        QByteArray added;
        QCOMPARE(runPeer({"fill", "/fill/"}, &added), 0);
        QCOMPARE(added.toInt(), 2000 - 455); // 455 remarks were stored above
        QCOMPARE(front()->writeRemark(QStringLiteral("/one/more"), QStringLiteral("x")), -6);
        QCOMPARE(front()->writeRemark(QStringLiteral("/docs/a.txt"), QStringLiteral("changed")), 1); // existing
        QCOMPARE(front()->writeRemark(QStringLiteral("/docs/a.txt"), QString()), 1);                 // removes it
        QCOMPARE(front()->readRemark(QStringLiteral("/docs/a.txt")), 0);
        QCOMPARE(front()->writeRemark(QStringLiteral("/one/more"), QStringLiteral("x")), 1);
    }
};

// Its own process: the front is loaded by a write before anything started the held-back load.
class TstRemarksWriteFirst : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    void writeLoadsAtOnce()
    {
        RemarkHelper* front = RemarkHelper::instance();
        RemarkHelper::setLibraryDir(glimtest::binDir());
        front->init(
            m_data.path() + '/', [] { return true; }, true);
        const QString path = QStringLiteral("/docs/w.txt");
        QSignalSpy spy(front, &RemarkHelper::sigProbeResult);
        front->probe(path); // waits for the load
        QVERIFY(!front->isLoaded());

        QCOMPARE(front->writeRemark(path, QStringLiteral("kept")), 1);
        QVERIFY(front->isLoaded());
        QString text;
        QCOMPARE(front->readRemark(path, &text), 1);
        QCOMPARE(text, QStringLiteral("kept"));
        // The waiting probe and the write's own come to one answer, with what the write left.
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000) && glimtest::flushPostedEvents());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).value<RemarkHelper::Presence>(), RemarkHelper::Presence::Has);
    }
};

// Its own process: with no store, the hold ends without loading the library; a store another process makes then is
// found by the next probe, which loads the library to answer.
class TstRemarksNoStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    void loadsOnceAStoreExists()
    {
        RemarkHelper* front = RemarkHelper::instance();
        RemarkHelper::setLibraryDir(glimtest::binDir());
        front->init(
            m_data.path() + '/', [] { return true; }, true);
        const QString path = QStringLiteral("/docs/n.txt");
        QSignalSpy spy(front, &RemarkHelper::sigProbeResult);
        front->endHold();
        front->probe(path);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).value<RemarkHelper::Presence>(), RemarkHelper::Presence::None);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000) && glimtest::flushPostedEvents());
        QVERIFY(!front->isLoaded());

        QProcess writer;
        writer.start(peer(), {library(), m_data.path() + '/', "write", path, "from the peer"});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
        front->probe(path); // the earlier "none" was not kept
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(1).value<RemarkHelper::Presence>(), RemarkHelper::Presence::Has);
        QVERIFY(front->isLoaded());
    }
};

GLIM_TEST_CLASS(TstRemarks)
GLIM_TEST_CLASS(TstRemarksWriteFirst)
GLIM_TEST_CLASS(TstRemarksNoStore)
#include "tst_remarks.moc"
