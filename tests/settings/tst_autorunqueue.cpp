// The autorun queue: reads and writes of the start-up entry run on a worker, one at a time in the order asked, their
// answers come back in that order on the asking thread, and none reaches a context destroyed meanwhile.
#include "settingsfixture.h"
#include "support/heldautorun.h"
#include "support/testsupport.h"

#include "platform/xdgautostart.h"
#include "services/autorunqueue.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"

#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
SettingsHelper* settings()
{
    return SettingsHelper::instance();
}
} // namespace

class TstAutorunQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        settingstest::setProgramNames();
        QVERIFY(SettingsHelper::init(false, 0));
    }
    void init() { settings()->setAutorun(false); }
    void cleanupTestCase() { settings()->setAutorun(false); }

    // The files are touched on a worker only; the answers arrive on this thread.
    void offInterfaceThread()
    {
        HeldAutorun watch(HeldAutorun::Watch);
        QObject context;
        QList<QThread*> answeredOn;
        bool written = false;
        std::optional<bool> read;
        watch.queue().write(true, &context, [&](const glim::platform::PlaceOutcome& out) {
            written = out.done();
            answeredOn << QThread::currentThread();
        });
        watch.queue().readRunEntry(&context, [&](bool on) {
            read = on;
            answeredOn << QThread::currentThread();
        });
        QTRY_VERIFY(read.has_value());
        QVERIFY(written);
        QVERIFY(*read);
        QCOMPARE(answeredOn, (QList<QThread*>{QThread::currentThread(), QThread::currentThread()}));
        QCOMPARE(watch.fileWork(), 2);
        QVERIFY(!watch.anyOnInterfaceThread());
        QCOMPARE(glim::platform::autostartEntryProgram(QStringLiteral("glim")),
                 QCoreApplication::applicationFilePath());
    }

    // Jobs asked for while one is held run after it in the order asked, and answer in that order.
    void ordered_data()
    {
        QTest::addColumn<QList<bool>>("writes");
        QTest::newRow("on off on") << QList<bool>{true, false, true};
        QTest::newRow("on off on off") << QList<bool>{true, false, true, false};
    }
    void ordered()
    {
        QFETCH(QList<bool>, writes);
        HeldAutorun held;
        QObject context;
        QStringList answers;
        held.queue().readRunEntry(&context, [&](bool on) { answers << QStringLiteral("read %1").arg(on); });
        QVERIFY(held.waiting());
        QStringList expected{QStringLiteral("read 0")};
        for (const bool on : writes) {
            held.queue().write(on, &context, [&answers, on](const glim::platform::PlaceOutcome& out) {
                answers << QStringLiteral("write %1 %2").arg(on).arg(out.done());
            });
            expected << QStringLiteral("write %1 1").arg(on);
        }
        held.queue().readRunEntry(&context, [&](bool on) { answers << QStringLiteral("read %1").arg(on); });
        expected << QStringLiteral("read %1").arg(writes.last());
        // Nothing ran while the first job was held.
        QVERIFY(!settings()->isAutorunEnabled());
        QVERIFY(!held.queue().isIdle());
        held.releaseAll();
        QTRY_COMPARE(answers.size(), expected.size());
        QCOMPARE(answers, expected);
        QCOMPARE(settings()->isAutorunEnabled(), writes.last());
    }

    // A context destroyed before its answer gets none; the job is carried out all the same.
    void contextGone()
    {
        HeldAutorun held;
        auto context = std::make_unique<QObject>();
        int answered = 0;
        held.queue().write(true, context.get(), [&](const glim::platform::PlaceOutcome&) { ++answered; });
        held.queue().readRunEntry(context.get(), [&](bool) { ++answered; });
        QObject kept;
        bool keptAnswer = false;
        held.queue().readRunEntry(&kept, [&](bool on) { keptAnswer = on; });
        QVERIFY(held.waiting());
        context.reset();
        held.releaseAll();
        QTRY_VERIFY(keptAnswer); // the write came first
        QVERIFY(held.queue().isIdle());
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(answered, 0);
        QVERIFY(settings()->isAutorunEnabled());
    }

    // Without a context the job runs and nothing is answered.
    void noContext()
    {
        HeldAutorun watch(HeldAutorun::Watch);
        watch.queue().write(true);
        QTRY_VERIFY(watch.queue().isIdle());
        QCOMPARE(watch.fileWork(), 1);
        QVERIFY(!watch.anyOnInterfaceThread());
        // The observer sees this thread too: the read here is the test's own.
        QVERIFY(settings()->isAutorunEnabled());
        QVERIFY(watch.anyOnInterfaceThread());
    }
};

GLIM_TEST_CLASS(TstAutorunQueue)
#include "tst_autorunqueue.moc"
