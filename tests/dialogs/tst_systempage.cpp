// The System page: start with the session through the Run entry or the logon task, with failures and roll-backs, the
// Run entry read and written on a worker in the order asked; a task recorded with the highest run level changed
// through the real glimhelper started elevated (exit codes 0, 7 and 9, a declined prompt), its argument vector and its
// time bound; GlimViewer's shell registrations in the user's hive; and the supported types of the enabled viewers.
#include "support/heldautorun.h"
#include "support/testsupport.h"

#include "platform/desktopsettings.h"
#include "platform/elevation.h"
#include "platform/registry.h"
#include "platform/taskstore.h"
#include "platform/xdgautostart.h"
#include "services/autorunqueue.h"
#include "services/taskscheduler.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/general/shellregistration.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace glim::platform;

namespace {
SettingsHelper* settings()
{
    return SettingsHelper::instance();
}

// Installed through setElevationPolicy(), it answers in place of the process's real state, so a
// test run without elevation can take the elevated path.
struct Elevated : ElevationPolicy {
    bool isElevated() const override { return true; }
};

// Runs `f` as an elevated process would (to plant a task with the highest run level).
template <class F> void asElevated(F f)
{
    // The policy holds for the whole process, so it is in place just for the length of f. A
    // QVERIFY inside a lambda passed here returns from the lambda alone, and the reset below still
    // runs.
    setElevationPolicy(std::make_shared<Elevated>());
    f();
    setElevationPolicy(nullptr);
}

// Makes the task store fail by putting a plain file where its folder belongs, so no file can be
// created or opened below that path. Calling it with false when nothing is blocked does no harm,
// because QFile::remove() does not delete a directory.
void blockTaskStore(bool block)
{
    const QString folder = TaskStore::folder();
    if (block) {
        // The folder has to go before a file can take its path, and stored tasks go with it. The
        // tests therefore block the store only in cases that start without a task.
        QDir(folder).removeRecursively();
        QFile f(folder);
        // Opening for writing creates the empty file; the QFile closes it when it leaves the
        // scope, and the path stays occupied until blockTaskStore(false).
        f.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(folder);
    }
}

// Reports whether the startup task is registered. On false the outputs are left as they were,
// which is why callers preset level to -1 or 0 and do not read it after a failed lookup.
bool taskRunLevel(int* level, QString* program = nullptr)
{
    RegisteredTask task;
    // getTask() answers 0 on success; a missing task and a blocked store both end here as false.
    if (TaskStore::getTask(startupTaskName(), &task) != 0)
        return false;
    *level = task.definition.runLevel;
    // A task without actions leaves program untouched, as first() must not be called on an empty
    // list.
    if (program && !task.definition.actions.isEmpty())
        *program = task.definition.actions.first().path;
    return true;
}

// Without a name it reads the default value of the key, which is where the shell looks for a
// verb's caption and command.
QString regDefault(const QString& key, const QString& name = QString())
{
    return RegistryKey::open(RegistryRoot::HKCU, key).value(name).toString();
}

// Builds a page as the dialog would. The answer about the Run entry is still outstanding on
// return, so callers go through settled() before they rely on the autostart state.
std::unique_ptr<SettingsWndSystemIntegration> makePage(AutorunQueue* queue = nullptr)
{
    auto page = std::make_unique<SettingsWndSystemIntegration>();
    // The queue must be set before init(), because init() already asks for the read of the Run
    // entry; set later, a held or watched queue would miss it.
    if (queue)
        page->setAutorunQueue(*queue);
    page->init(1.0);
    return page;
}

// What is in force was read and the page's Run entry writes and helpers answered.
bool settled(const SettingsWndSystemIntegration* page)
{
    // qWaitFor() keeps the event loop running, so answers from the worker can reach the page while
    // this waits. After 10 seconds it gives up with false, which the callers' QVERIFY turns into a
    // failure.
    return QTest::qWaitFor([page] { return page->isAutostartSettled(); }, 10000);
}

// A file of the user's at the Run entry's place in the session's autostart.
QString plantUsersEntry()
{
    // A complete desktop entry whose program is /bin/true, so it cannot be taken for an entry that
    // starts this application.
    const QByteArray mine = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n";
    // The path is derived from the application name just as the tests derive it for Glim's own
    // entry, so both compete for one file. Callers treat an empty result as a failed write.
    return glimtest::writeTestFile(autostartEntryPath(runAutostartEntryId(QCoreApplication::applicationName())), mine);
}

// Finds a check box by its object name, at whatever depth it sits in the page. A name that matches
// nothing gives null, so the names used here must follow the page's object names.
QCheckBox* box(QWidget* page, const char* name)
{
    return page->findChild<QCheckBox*>(QLatin1String(name));
}
} // namespace

// Qt Test runs init() before each test function and again before each of its data rows. The tests
// share the settings, the registry hive, the task store, the autostart folder and the environment,
// so a new test that changes one of these needs a matching reset in init() or at its own end.
class TestSystemPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The settings must be initialised before any test builds a page, since the page and the
        // helpers here go through the same SettingsHelper instance.
        QVERIFY(SettingsHelper::init(false, 0));
        // A value inherited from the caller's environment must not decide the outcome; where
        // elevation is wanted, asElevated() or the helper supplies it.
        qunsetenv("GLIM_EMU_ELEVATED");
    }

    void init()
    {
        // No job of an earlier test may land in this one.
        QTRY_VERIFY_WITH_TIMEOUT(AutorunQueue::shared().isIdle(), 30000);
        // Removed as a plain file because it may be the one plantUsersEntry() wrote, which Glim
        // refuses to overwrite. The switch to off below then starts from a free path.
        QFile::remove(autostartEntryPath(runAutostartEntryId(QCoreApplication::applicationName())));
        qunsetenv("GLIM_EMU_ELEVATION");
        // Comes before the deletion of the task, which needs the store's folder to be reachable
        // again.
        blockTaskStore(false);
        // An earlier row may have left a task with the highest run level, such as "remove exit 9",
        // where the removal is meant to fail. Deleting it is done as an elevated process for that
        // reason.
        asElevated([] { deleteStartupTask(); });
        // The record in the settings is separate from the task in the store, and a page consults
        // its run level before a change, so both have to be cleared.
        clearAutostartTaskRecord();
        settings()->setAutorun(false);
        settings()->setIni("Others/autostart_use_task", false);
        settings()->setIni("Others/context_menu_separated", false);
        settings()->setIni("Others/open_with_viewer", false);
        glim_settings::shell_registration::setProgramFolder(glimtest::binDir());
        // An empty function lifts the fault. A test that failed between setting and clearing it
        // would otherwise make the registry writes of the next one fail.
        setRegistryWriteFault({});
    }

    // init() does not run after the last test, so what that test may have left behind is undone
    // here.
    void cleanupTestCase()
    {
        blockTaskStore(false);
        glim_settings::shell_registration::setProgramFolder(QString());
    }

    void runEntry()
    {
        auto page = makePage();
        QVERIFY(settled(page.get()));
        QVERIFY(!page->isAutostartOn());
        QVERIFY(!box(page.get(), "checkBox_use_task")->isEnabled());
        page->setAutostartChecked(true);
        // Checked straight after the call, with no event loop in between: the write has been
        // queued and not yet answered.
        QVERIFY(!page->isAutostartSettled());
        QVERIFY(settled(page.get()));
        QVERIFY(page->isAutostartOn());
        QVERIFY(settings()->isAutorunEnabled());
        // The entry must start this very executable. Its id is the application name in lower case.
        QCOMPARE(autostartEntryProgram(QCoreApplication::applicationName().toLower()),
                 QCoreApplication::applicationFilePath());
        QVERIFY(box(page.get(), "checkBox_use_task")->isEnabled());
        int level = 0;
        // The Run entry and the logon task exclude one another; with the mechanism left at the Run
        // entry no task may appear.
        QVERIFY(!taskRunLevel(&level));
        page->setAutostartChecked(false);
        QVERIFY(settled(page.get()));
        QVERIFY(!settings()->isAutorunEnabled());
        // Switching off deletes the file, it does not leave a disabled entry behind.
        QVERIFY(!QFileInfo::exists(autostartEntryPath(QCoreApplication::applicationName().toLower())));
        QVERIFY(!box(page.get(), "checkBox_use_task")->isEnabled());
        QCOMPARE(makePage()->findChild<QWidget*>("label_group_autostart")->property("text").toString(),
                 QStringLiteral("Run Glim when system boots"));
    }

    // Loading, switching, switching the mechanism and saving touch the Run entry's files on a worker only.
    void fileWorkOffInterfaceThread()
    {
        // In this mode the queue is not held back, it just records how much file work was done and
        // on which thread.
        HeldAutorun watch(HeldAutorun::Watch);
        auto page = makePage(&watch.queue());
        QVERIFY(settled(page.get()));
        page->setAutostartChecked(true);
        QVERIFY(settled(page.get()));
        QCheckBox* useTask = box(page.get(), "checkBox_use_task");
        useTask->click(); // the Run entry goes beside the task
        QVERIFY(settled(page.get()));
        useTask->click(); // and comes back
        QVERIFY(settled(page.get()));
        page->save();
        // The save's write is answered to the application and not to the page, so settled() would
        // not cover it; the queue itself is waited for.
        QTRY_VERIFY(watch.queue().isIdle());
        QCOMPARE(watch.fileWork(), 5); // the read, on, off, on, the save's
        QVERIFY(!watch.anyOnInterfaceThread());
        QVERIFY(page->isAutostartOn());
        QVERIFY(settings()->isAutorunEnabled());
    }

    // A file of the user's holds the entry's name: the worker's refusal is told, the General page's box put back and
    // the file left as it was.
    void refusedWriteRestoresBox()
    {
        // Planted before the page exists, so that the page's first read already meets the foreign
        // file. It counts as off, since it does not start Glim.
        const QString mine = plantUsersEntry();
        QVERIFY(!mine.isEmpty());
        auto page = makePage();
        QVERIFY(settled(page.get()));
        QVERIFY(!page->isAutostartOn());
        // The spies are attached after the first read has settled, so what they count stems from
        // the switches below.
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QSignalSpy back(page.get(), &SettingsWndSystemIntegration::sigAutostartToggled);
        page->setAutostartChecked(true);
        QCOMPARE(info.size(), 0); // told once the worker answered
        QVERIFY(settled(page.get()));
        QCOMPARE(info.size(), 1);
        QVERIFY2(info.at(0).at(0).toString().startsWith(QStringLiteral("Left as it is (not Glim's)")),
                 qPrintable(info.at(0).at(0).toString()));
        QCOMPARE(info.at(0).at(1).value<time_t>(), time_t(5000));
        // The General page shows the requested state at once, so the refusal must send it one
        // signal with the state in force, here false.
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.at(0).at(0).toBool(), false);
        QVERIFY(!page->isAutostartOn());
        QVERIFY(!box(page.get(), "checkBox_use_task")->isEnabled());
        // Reading the content back proves that the refusal came before the file was opened for
        // writing; a truncated file would still exist.
        QFile f(mine);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Name=Mine"));
        QVERIFY(!settings()->isAutorunEnabled());
        // The next switch is measured against what is in force, not against the refused request.
        page->setAutostartChecked(true);
        QVERIFY(settled(page.get()));
        // Had the refused wish been taken as the state, the second switch to on would look like no
        // change, and both counts would stay at 1.
        QCOMPARE(info.size(), 2);
        QCOMPARE(back.size(), 2);
    }

    // Switches asked for while the worker still holds the first write are carried out in order: the last one is in
    // force, and the General page's box is never sent back on the way.
    void quickTogglesEndInLast_data()
    {
        // An odd number of toggles starting with on ends in on, an even number in off, so the two
        // rows cover both end states.
        QTest::addColumn<QList<bool>>("toggles");
        QTest::newRow("on off on") << QList<bool>{true, false, true};
        QTest::newRow("on off on off") << QList<bool>{true, false, true, false};
    }
    void quickTogglesEndInLast()
    {
        QFETCH(QList<bool>, toggles);
        const QString entry = autostartEntryPath(runAutostartEntryId(QCoreApplication::applicationName()));
        // This mode lets the work pass until hold() is called. The page's first read can finish,
        // and just the writes that follow are caught.
        HeldAutorun held(HeldAutorun::Later);
        auto page = makePage(&held.queue());
        QVERIFY(settled(page.get()));
        // From here on the worker stops at its next piece of work, so all toggles are requested
        // before the first one is carried out.
        held.hold();
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QSignalSpy back(page.get(), &SettingsWndSystemIntegration::sigAutostartToggled);
        for (const bool on : toggles)
            page->setAutostartChecked(on);
        QVERIFY(held.waiting());
        // Nothing was written on this thread: the first write waits on the worker.
        QVERIFY(!QFileInfo::exists(entry));
        // While writes are outstanding the mechanism cannot be changed, as the state it would act
        // on is not settled yet.
        QVERIFY(!box(page.get(), "checkBox_use_task")->isEnabled());
        held.releaseAll();
        QVERIFY(settled(page.get()));
        // Requests are not merged: "on off on" gives 3 pieces of file work and "on off on off"
        // gives 4. The read done before hold() is not part of the count.
        QCOMPARE(held.fileWork(), int(toggles.size()));
        QVERIFY(!held.anyOnInterfaceThread());
        QCOMPARE(page->isAutostartOn(), toggles.last());
        QCOMPARE(QFileInfo::exists(entry), toggles.last());
        QCOMPARE(settings()->isAutorunEnabled(), toggles.last());
        QCOMPARE(box(page.get(), "checkBox_use_task")->isEnabled(), toggles.last());
        QCOMPARE(info.size(), 0);
        // An intermediate answer differs from the latest wish, for example "on" arriving when
        // "off" is already requested. Sending it to the General page would make its box flicker,
        // so no signal is expected.
        QCOMPARE(back.size(), 0);
    }

    // A switch asked for before what is in force is known is carried out after the read, once; the General page's
    // box, which shows the switch, is not sent back.
    void switchBeforeAnswer_data()
    {
        // "before" is the state of the Run entry when the page loads, "wish" the switch requested
        // while the read is still held.
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("wish");
        QTest::newRow("on while off") << false << true;
        QTest::newRow("off while on") << true << false;
        QTest::newRow("on while on") << true << true;
    }
    void switchBeforeAnswer()
    {
        QFETCH(bool, before);
        QFETCH(bool, wish);
        // Written directly, not through a page, so it is in force before the held queue exists and
        // does not count as its work.
        settings()->setAutorun(before);
        // Without a mode the queue holds from the start, which keeps the page's first read from
        // being answered.
        HeldAutorun held;
        auto page = makePage(&held.queue());
        QVERIFY(held.waiting()); // the read
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QSignalSpy back(page.get(), &SettingsWndSystemIntegration::sigAutostartToggled);
        page->setAutostartChecked(wish);
        QVERIFY(!page->isAutostartSettled());
        // Until the read is answered the page does not know whether start with the session is on,
        // so the choice of mechanism stays disabled.
        QVERIFY(!box(page.get(), "checkBox_use_task")->isEnabled());
        held.releaseAll();
        QVERIFY(settled(page.get()));
        // For "on while on" the read shows that the wish is already met, so 1 piece of work is
        // enough. In the two other rows a write follows the read, which makes 2.
        QCOMPARE(held.fileWork(), before == wish ? 1 : 2);
        QVERIFY(!held.anyOnInterfaceThread());
        QCOMPARE(page->isAutostartOn(), wish);
        QCOMPARE(settings()->isAutorunEnabled(), wish);
        QCOMPARE(info.size(), 0);
        QCOMPARE(back.size(), 0);
    }

    // The page is destroyed while its write waits on the worker: the write is carried out (or refused) all the same,
    // and its answer reaches nothing.
    void pageGoneWhileWritePending_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("written") << false;
        QTest::newRow("refused") << true;
    }
    void pageGoneWhileWritePending()
    {
        QFETCH(bool, refused);
        // The foreign file has to be there before the write is released; it is what makes the
        // worker refuse.
        if (refused)
            QVERIFY(!plantUsersEntry().isEmpty());
        HeldAutorun held(HeldAutorun::Later);
        auto page = makePage(&held.queue());
        QVERIFY(settled(page.get()));
        held.hold();
        // The receiver outlives the page, so the connections last as long as the page does and a
        // signal sent late by the page would still be counted.
        QObject receiver;
        int told = 0;
        connect(page.get(), &SettingsWndSystemIntegration::sigShowInfoText, &receiver, [&told] { ++told; });
        connect(page.get(), &SettingsWndSystemIntegration::sigAutostartToggled, &receiver, [&told] { ++told; });
        page->setAutostartChecked(true);
        page->save(); // the Okay's write, answered to the application
        QVERIFY(held.waiting());
        // Both writes are still held at this point, so their answers will find the page gone. The
        // queue belongs to the test and lives on.
        page.reset();
        held.releaseAll();
        QTRY_VERIFY(held.queue().isIdle());
        // An answer already posted to the event loop would arrive after the check below;
        // delivering the pending events first makes the zero meaningful.
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(told, 0);
        // The switch and the save each cause one write, and neither is dropped along with the
        // page.
        QCOMPARE(held.fileWork(), 2);
        // In the refused row the user's file still occupies the path, so the Run entry does not
        // count as enabled.
        QCOMPARE(settings()->isAutorunEnabled(), !refused);
    }

    // The task mechanism, carried out directly: registered, recorded, no Run entry beside it; failures change nothing.
    void taskTransitions_data()
    {
        // "blocked" makes the store unusable during the switch, and an empty "message" stands for
        // a row that is expected to succeed.
        QTest::addColumn<bool>("startOn");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("message");
        QTest::newRow("register") << false << false << "";
        QTest::newRow("register fails") << false << true << "Failed to register the startup task.";
        QTest::newRow("remove") << true << false << "";
    }
    void taskTransitions()
    {
        QFETCH(bool, startOn);
        QFETCH(bool, blocked);
        QFETCH(QString, message);
        const QString glim = glim_settings::shell_registration::glimProgramPath();
        // The mechanism is stored before the page is built, because the page takes it from the
        // settings when it loads.
        settings()->setIni("Others/autostart_use_task", true);
        if (startOn) {
            // Run level 0 needs no elevation, so this process can register the task itself. The
            // record below must describe the same task, or the page's view and the store would
            // differ from the outset.
            QVERIFY(taskSchedulerRegister(glim, 0));
            saveAutostartTaskRecord(startupTaskName(), glim, 0);
        }
        settings()->setAutorun(true); // a Run entry left over
        auto page = makePage();
        QVERIFY(settled(page.get()));
        // With the task mechanism chosen the Run entry does not decide the state: in the
        // "register" rows the page reads off although a Run entry is enabled.
        QCOMPARE(page->isAutostartOn(), startOn);
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QSignalSpy back(page.get(), &SettingsWndSystemIntegration::sigAutostartToggled);
        // The store is blocked just around the switch. At run level 0 the task is changed within
        // the call itself, so the block can be lifted right after it; the Run entry's part follows
        // on the worker.
        blockTaskStore(blocked);
        page->setAutostartChecked(!startOn);
        blockTaskStore(false);
        QVERIFY(settled(page.get()));
        int level = -1;
        QString program;
        if (!message.isEmpty()) {
            QCOMPARE(info.size(), 1);
            QCOMPARE(info.at(0).at(0).toString(), message);
            QCOMPARE(info.at(0).at(1).value<time_t>(), time_t(5000));
            QCOMPARE(back.size(), 1);
            // The box goes back to the state before the switch, which is startOn, not to the
            // requested one.
            QCOMPARE(back.at(0).at(0).toBool(), startOn);
            QCOMPARE(page->isAutostartOn(), startOn);
            QVERIFY(settings()->isAutorunEnabled()); // unchanged
            QCOMPARE(hasAutostartTaskName(), startOn);
            return;
        }
        QCOMPARE(info.size(), 0);
        QCOMPARE(back.size(), 0);
        QCOMPARE(page->isAutostartOn(), !startOn);
        // The leftover Run entry goes in both directions: beside a new task it would start Glim
        // twice, and after a removal it would keep the start alive.
        QVERIFY(!settings()->isAutorunEnabled());
        // Registered or not must mirror the switch: starting off, the task exists now; starting
        // on, it is gone and level keeps its -1.
        QCOMPARE(taskRunLevel(&level, &program), !startOn);
        QCOMPARE(hasAutostartTaskName(), !startOn);
        // The session's autostart carries the task out; the Run entry's own entry is gone.
        QCOMPARE(autostartEntryProgram(logonTaskAutostartId(startupTaskName())), startOn ? QString() : glim);
        QCOMPARE(autostartEntryProgram(QCoreApplication::applicationName().toLower()), QString());
        if (!startOn) {
            QCOMPARE(level, 0);
            QCOMPARE(settings()->getIni("Others/autostart_task_name").toString(), startupTaskName());
            QCOMPARE(settings()->getIni("Others/autostart_registered_path").toString(), glim);
            QCOMPARE(settings()->getIni("Others/autostart_runlevel").toInt(), 0);
        }
    }

    // Switching the mechanism while start with the session is on, with the roll-back of a failed switch.
    void useTaskToggle()
    {
        settings()->setAutorun(true);
        auto page = makePage();
        QVERIFY(settled(page.get()));
        QVERIFY(page->isAutostartOn());
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QCheckBox* useTask = box(page.get(), "checkBox_use_task");
        QVERIFY(useTask->isEnabled());
        // Blocking the store around the click makes the registration fail while the Run entry is
        // already on its way out, which is what forces the roll-back.
        blockTaskStore(true);
        useTask->click();
        blockTaskStore(false);
        // The Run entry's removal and its restoring are on their way; the switch waits for them.
        QVERIFY(!useTask->isEnabled());
        QVERIFY(settled(page.get()));
        QVERIFY(useTask->isEnabled());
        QCOMPARE(info.size(), 1);
        // The box, the stored choice and the Run entry must agree again after the roll-back; one
        // of them left at "task" would give a page that shows a start which does not happen.
        QVERIFY(!useTask->isChecked());
        QVERIFY(!settings()->getIni("Others/autostart_use_task").toBool());
        QVERIFY(settings()->isAutorunEnabled()); // restored
        useTask->click();
        QVERIFY(settled(page.get()));
        int level = -1;
        QVERIFY(taskRunLevel(&level));
        QVERIFY(!settings()->isAutorunEnabled());
        QVERIFY(settings()->getIni("Others/autostart_use_task").toBool());
        // The way back removes the task and its record and writes the Run entry anew.
        useTask->click();
        QVERIFY(settled(page.get()));
        QVERIFY(!taskRunLevel(&level));
        QVERIFY(!hasAutostartTaskName());
        QVERIFY(settings()->isAutorunEnabled());
        // Still the one message of the failed switch at the start; the two successful ones said
        // nothing.
        QCOMPARE(info.size(), 1);
        // With start with the session off only the choice is stored.
        page->setAutostartChecked(false);
        QVERIFY(settled(page.get()));
        // The box is disabled while start with the session is off, and click() does nothing on a
        // disabled button. setChecked() works regardless, so the toggle is exercised this way.
        useTask->setChecked(true);
        QVERIFY(settings()->getIni("Others/autostart_use_task").toBool());
        QVERIFY(!taskRunLevel(&level));
        QVERIFY(!settings()->isAutorunEnabled());
    }

    // A task recorded with the highest run level, changed by the real glimhelper started elevated.
    void elevatedHelper_data()
    {
        // "blocked" puts a file in place of the store's folder, "locked" keeps the store's lock
        // taken, and "decline" makes the elevation prompt fail. An empty message marks success.
        QTest::addColumn<bool>("startOn");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("message");
        QTest::newRow("register 0 8 0") << false << ""
                                        << "";
        QTest::newRow("register exit 7") << false << "blocked"
                                         << "The elevated operation failed (code 7).";
        QTest::newRow("remove 0 9 1") << true << ""
                                      << "";
        QTest::newRow("remove exit 9") << true << "locked"
                                       << "The elevated operation failed (code 9).";
        QTest::newRow("register declined") << false << "decline"
                                           << "Failed to launch the elevated helper.";
        QTest::newRow("remove declined") << true << "decline"
                                         << "Failed to launch the elevated helper.";
    }
    void elevatedHelper()
    {
        QFETCH(bool, startOn);
        QFETCH(QString, obstacle);
        QFETCH(QString, message);
        const QString glim = glim_settings::shell_registration::glimProgramPath();
        settings()->setIni("Others/autostart_use_task", true);
        // Planted as an elevated process because of run level 1; the test itself goes on without
        // elevation and has to use the helper to change the task.
        if (startOn)
            asElevated([&] { QVERIFY(taskSchedulerRegister(glim, 1)); });
        // The recorded run level decides the route: with 1 the change goes through glimhelper,
        // while with 0, as in taskTransitions(), the page does it directly. It is recorded even
        // for the rows that start without a task.
        saveAutostartTaskRecord(startOn ? startupTaskName() : QString(), startOn ? glim : QString(), 1);
        auto page = makePage();
        QVERIFY(settled(page.get()));
        QCOMPARE(page->isAutostartOn(), startOn);
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QSignalSpy back(page.get(), &SettingsWndSystemIntegration::sigAutostartToggled);
        QSignalSpy finished(page.get(), &SettingsWndSystemIntegration::sigStartupChangeFinished);
        // Held by pointer so that the lock can be released before the results are read, and is
        // released as well when a check ends the test early.
        std::unique_ptr<QLockFile> lock;
        if (obstacle == QLatin1String("blocked"))
            blockTaskStore(true);
        if (obstacle == QLatin1String("locked")) {
            // The lock is taken by this process after the page has settled, so the helper, a
            // separate process, finds it occupied. tryLock(0) does not wait, so a lock already
            // taken shows up at once.
            lock = std::make_unique<QLockFile>(TaskStore::folder() + QStringLiteral("/.store.lock"));
            QVERIFY(lock->tryLock(0));
        }
        if (obstacle == QLatin1String("decline"))
            qputenv("GLIM_EMU_ELEVATION", "decline");
        page->setAutostartChecked(!startOn);
        if (obstacle != QLatin1String("decline")) {
            // The helper runs off this thread: the page is disabled meanwhile and events keep flowing.
            QVERIFY(page->isBusy());
            QVERIFY(!page->isEnabled());
        }
        // wait() looks for a signal sent from now on, so the page must report the end through the
        // event loop and not from within setAutostartChecked(), in the declined rows too.
        QVERIFY(finished.wait(30000));
        // The obstacles are taken away before the checks, which read the same store through
        // taskRunLevel().
        lock.reset();
        blockTaskStore(false);
        QVERIFY(page->isEnabled());
        QVERIFY(!page->isBusy());
        QVERIFY(settled(page.get()));
        int level = -1;
        QString program;
        if (!message.isEmpty()) {
            QCOMPARE(finished.at(0).at(0).toBool(), false);
            QCOMPARE(info.size(), 1);
            QCOMPARE(info.at(0).at(0).toString(), message);
            QCOMPARE(back.size(), 1);
            QCOMPARE(back.at(0).at(0).toBool(), startOn);
            QCOMPARE(page->isAutostartOn(), startOn);
            // The store and the record are as they were.
            QCOMPARE(taskRunLevel(&level), startOn);
            if (startOn)
                QCOMPARE(level, 1);
            // A failed change must leave the recorded level at 1, otherwise the next attempt would
            // skip the helper.
            QCOMPARE(settings()->getIni("Others/autostart_runlevel").toInt(), 1);
            QCOMPARE(hasAutostartTaskName(), startOn);
            return;
        }
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(info.size(), 0);
        QCOMPARE(back.size(), 0);
        QCOMPARE(page->isAutostartOn(), !startOn);
        QCOMPARE(taskRunLevel(&level, &program), !startOn);
        // The new task is registered with run level 0 although the record said 1, so later changes
        // no longer need elevation.
        if (!startOn) {
            QCOMPARE(level, 0);
            QCOMPARE(program, glim);
            QCOMPARE(settings()->getIni("Others/autostart_task_name").toString(), startupTaskName());
        } else {
            QVERIFY(!hasAutostartTaskName());
        }
        // After success the level is back at 0, also when the task was removed.
        QCOMPARE(settings()->getIni("Others/autostart_runlevel").toInt(), 0);
        QVERIFY(!settings()->isAutorunEnabled());
    }

    // The dialog closed while the elevated helper still works: the completion still writes, removes or restores the
    // Run entry and the stored choice, so the task store, the record and the hive agree.
    void pageGoneMidChange_data()
    {
        // "to run" and "to task" switch the mechanism while the start is on; "on" switches the
        // start on with the task already chosen.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("task to run entry") << "to run"
                                           << "";
        QTest::newRow("task to run entry fails") << "to run"
                                                 << "locked";
        QTest::newRow("run entry to task") << "to task"
                                           << "";
        QTest::newRow("run entry to task fails") << "to task"
                                                 << "blocked";
        QTest::newRow("switch on, stale run entry") << "on"
                                                    << "";
    }
    void pageGoneMidChange()
    {
        QFETCH(QString, change);
        QFETCH(QString, obstacle);
        const QString glim = glim_settings::shell_registration::glimProgramPath();
        const bool fromTask = change == QLatin1String("to run");
        // "to run" and "on" begin with the task as the stored choice, "to task" begins with the
        // Run entry.
        settings()->setIni("Others/autostart_use_task", change != QLatin1String("to task"));
        if (fromTask) {
            asElevated([&] { QVERIFY(taskSchedulerRegister(glim, 1)); });
            saveAutostartTaskRecord(startupTaskName(), glim, 1);
        } else {
            // There is no task yet, but the recorded level 1 sends the registration through the
            // helper, and that gives the time in which the page can be closed.
            saveAutostartTaskRecord(QString(), QString(), 1);
            settings()->setAutorun(true); // in force, or stale beside the task to come
        }
        std::unique_ptr<QLockFile> lock;
        if (obstacle == QLatin1String("blocked"))
            blockTaskStore(true);
        if (obstacle == QLatin1String("locked")) {
            lock = std::make_unique<QLockFile>(TaskStore::folder() + QStringLiteral("/.store.lock"));
            QVERIFY(lock->tryLock(0));
        }
        {
            // The page lives in this inner scope alone. It is destroyed at the closing brace, and
            // the busy check before that proves the helper had not been answered by then.
            auto page = makePage();
            QVERIFY(settled(page.get()));
            if (change == QLatin1String("on"))
                page->setAutostartChecked(true);
            else
                box(page.get(), "checkBox_use_task")->click();
            QVERIFY(page->isBusy());
        }
        // With the page gone there is no signal to wait for, so the branches poll a stored value
        // that the completion writes and then wait for the shared queue, since the Run entry may
        // still be on its way.
        int level = -1;
        if (change == QLatin1String("to run") && obstacle.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(settings()->isAutorunEnabled(), 30000);
            QTRY_VERIFY(AutorunQueue::shared().isIdle());
            QVERIFY(!taskRunLevel(&level));
            QVERIFY(!hasAutostartTaskName());
            QVERIFY(!settings()->getIni("Others/autostart_use_task").toBool());
        } else if (change == QLatin1String("to run")) {
            QTRY_VERIFY_WITH_TIMEOUT(settings()->getIni("Others/autostart_use_task").toBool(), 30000);
            QTRY_VERIFY(AutorunQueue::shared().isIdle());
            QVERIFY(taskRunLevel(&level));
            QVERIFY(hasAutostartTaskName());
            QVERIFY(!settings()->isAutorunEnabled());
        } else if (!obstacle.isEmpty()) {
            // The stored choice is rolled back first, then the Run entry restored after its removal.
            QTRY_VERIFY_WITH_TIMEOUT(!settings()->getIni("Others/autostart_use_task").toBool(), 30000);
            QTRY_VERIFY(AutorunQueue::shared().isIdle());
            QVERIFY(settings()->isAutorunEnabled()); // restored
            QVERIFY(!taskRunLevel(&level));
            QVERIFY(!hasAutostartTaskName());
            QVERIFY(!settings()->getIni("Others/autostart_use_task").toBool());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(hasAutostartTaskName(), 30000);
            QTRY_VERIFY(AutorunQueue::shared().isIdle());
            QVERIFY(taskRunLevel(&level));
            QVERIFY(!settings()->isAutorunEnabled()); // no Run entry beside the task
            QVERIFY(settings()->getIni("Others/autostart_use_task").toBool());
        }
        // Released after the checks and not sooner: the helper runs while they poll, and it has to
        // meet the obstacle.
        lock.reset();
        blockTaskStore(false);
    }

    // The helper gets its arguments as a vector, whatever the folder's name holds, and is ended after the bound.
    void helperArgumentsAndBound()
    {
        QTemporaryDir root;
        // A space, double quotes and a trailing backslash would be split or swallowed if the
        // arguments were joined into one command line and parsed again.
        const QString folder = root.filePath(QStringLiteral("a \"b\" c\\"));
        QVERIFY(QDir().mkpath(folder));
        const QString helper = folder + QStringLiteral("/glimhelper");
        {
            // The extra scope closes the file before it is run; Linux refuses to execute a file
            // that is still open for writing.
            QFile f(helper);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The arguments are written first and the process id second, so once pid.txt exists
            // args.txt is complete. exec replaces the shell with sleep under the same process id,
            // so the recorded id is that of the process to be ended.
            f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\necho $$ > "
                    "\"$(dirname \"$0\")/pid.txt\"\nexec sleep 60\n");
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        glim_settings::shell_registration::setProgramFolder(folder);
        settings()->setIni("Others/autostart_use_task", true);
        // The recorded level 1 sends the switch through the helper, here the script in the program
        // folder.
        saveAutostartTaskRecord(QString(), QString(), 1);
        auto page = makePage();
        // Long enough for a loaded machine to start the script; it sleeps far longer.
        page->setElevatedTimeoutMs(8000);
        QVERIFY(settled(page.get()));
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QSignalSpy finished(page.get(), &SettingsWndSystemIntegration::sigStartupChangeFinished);
        QSignalSpy back(page.get(), &SettingsWndSystemIntegration::sigAutostartToggled);
        page->setAutostartChecked(true);
        QVERIFY(!page->isEnabled());
        // A second switch while the first runs is refused at once, the General page's box put back.
        page->setAutostartChecked(true);
        // The first signal comes from the refusal of the second switch; the first switch is still
        // running and has not reported yet.
        QCOMPARE(back.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/pid.txt"), 20000);
        // The wait holds no thread of the global pool, which the application waits for when it quits.
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QVERIFY(finished.wait(20000));
        QFile args(folder + "/args.txt");
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The path must arrive as one argument, with quotes and backslash intact, after the three
        // numbers.
        QCOMPARE(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"0", "8", "0", folder + "/Glim"}));
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("The elevated operation did not finish in time."));
        // One for the refused second switch and one for the first switch, put back when its time
        // ran out.
        QCOMPARE(back.size(), 2);
        QVERIFY(page->isEnabled());
        QVERIFY(!page->isAutostartOn());
        QFile pidFile(folder + "/pid.txt");
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QByteArray pid = pidFile.readAll().trimmed();
        // Ended and reaped, not left running.
        QVERIFY(!pid.isEmpty());
        // A child that was killed but not waited for stays in /proc as a zombie, so the missing
        // directory shows that it was reaped as well as ended.
        QVERIFY(!QFileInfo::exists("/proc/" + pid));
    }

    // "ms-settings:" addresses go to the desktop's settings program when one is known, never to a document handler.
    void desktopSettings()
    {
        QTemporaryDir bin;
        const QString marker = bin.filePath("ran.txt");
        const QString fake = bin.filePath("xfce4-mime-settings");
        {
            QFile f(fake);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("#!/bin/sh\necho \"$@\" > '") + QFile::encodeName(marker) + "'\n");
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
        qunsetenv("XDG_CURRENT_DESKTOP");
        const QUrl apps(QStringLiteral("ms-settings:defaultapps"), QUrl::TolerantMode);
        // With no desktop named there is no program to choose, and the address must be refused
        // instead of being passed on to a general URL handler.
        QVERIFY(desktopSettingsCommand(apps).isEmpty());
        QVERIFY(!openDesktopSettings(apps));
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        QCOMPARE(desktopSettingsCommand(apps), QStringList{fake});
        QVERIFY(desktopSettingsCommand(QUrl(QStringLiteral("ms-settings:startupapps"))).isEmpty()); // not installed
        // The scheme counts, not just the last part: the same "defaultapps" behind https is not a
        // settings address.
        QVERIFY(desktopSettingsCommand(QUrl(QStringLiteral("https://example.org/defaultapps"))).isEmpty());
        QVERIFY(desktopSettingsCommand(QUrl(QStringLiteral("ms-settings:unknown"))).isEmpty());
        auto page = makePage();
        page->findChild<QPushButton*>("pushButton_viewer_assoc")->click();
        // The program runs as a process of its own, so the marker turns up some time after the
        // click.
        QTRY_VERIFY(QFile::exists(marker));
        qputenv("PATH", path);
        // qgetenv() gives an empty result for an unset variable as for an empty one; it is unset
        // in that case, so that no empty value is left for later tests.
        if (desktop.isEmpty())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", desktop);
    }

    void contextMenu()
    {
        QTemporaryDir dir;
        // The folder is still empty, so the first attempt to register has no viewer to point to.
        glim_settings::shell_registration::setProgramFolder(dir.path());
        const QString files = QString::fromLatin1(glim_settings::shell_registration::kFileVerbKey);
        const QString folders = QString::fromLatin1(glim_settings::shell_registration::kFolderVerbKey);
        // Leftovers go when the page loads with the switch off.
        QVERIFY(glim_settings::shell_registration::setRegistryDefault(files, "old"));
        auto page = makePage();
        // Checked without waiting: the clean-up is done by the time init() returns.
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, files));
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QCheckBox* menu = box(page.get(), "checkBox_context_menu");
        menu->click();
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.at(0).at(0).toString(),
                 QStringLiteral("GlimViewer.exe is missing. Reinstall the application or check the installation "
                                "directory."));
        // A refused registration leaves the box, the stored choice and the registry all at off.
        QVERIFY(!menu->isChecked());
        QVERIFY(!settings()->getIni("Others/context_menu_separated").toBool());
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, files));

        // An empty file is enough, since registering looks for the viewer but does not start it.
        QFile viewer(dir.filePath("GlimViewer"));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        viewer.close();
        const QString path = QDir::toNativeSeparators(dir.filePath("GlimViewer"));
        menu->click();
        QVERIFY(menu->isChecked());
        QVERIFY(settings()->getIni("Others/context_menu_separated").toBool());
        for (const QString& key : {files, folders}) {
            QCOMPARE(regDefault(key), QStringLiteral("Open with GlimViewer"));
            QCOMPARE(regDefault(key, "Icon"), path + ",0");
            // For a viewer at /tmp/x/GlimViewer the command reads "/tmp/x/GlimViewer" -- "%1". The
            // quotes keep paths with spaces together, and by common convention "--" ends the
            // options, so a file name that begins with a dash is taken as a file.
            QCOMPARE(regDefault(key + "\\command"), "\"" + path + "\" -- \"%1\"");
        }
        // A failed write rolls back: box and key off, the half-written entry removed.
        menu->click();
        // The click before has just switched the entry off, so the next one registers from nothing
        // and what it leaves behind can be told apart.
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, folders));
        // The fault covers writes to the user's hive and is lifted right after the click, before
        // the checks read the registry.
        setRegistryWriteFault([](RegistryRoot r) { return r == RegistryRoot::HKCU; });
        menu->click();
        setRegistryWriteFault({});
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("Failed to register the context menu entry."));
        QVERIFY(!menu->isChecked());
        QVERIFY(!settings()->getIni("Others/context_menu_separated").toBool());
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, files));
    }

    void openWith()
    {
        QTemporaryDir dir;
        glim_settings::shell_registration::setProgramFolder(dir.path());
        QFile viewer(dir.filePath("GlimViewer"));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        viewer.close();
        auto page = makePage();
        QSignalSpy info(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QCheckBox* openWith = box(page.get(), "checkBox_open_with_viewer");
        const QString base = glim_settings::shell_registration::openWithKeyPath();
        QCOMPARE(base, QStringLiteral("Software\\Classes\\Applications\\GlimViewer"));
        // Here the failure comes first, so the successful click that follows also shows that
        // nothing left over from it stands in the way.
        setRegistryWriteFault([](RegistryRoot r) { return r == RegistryRoot::HKCU; });
        openWith->click();
        setRegistryWriteFault({});
        QCOMPARE(info.last().at(0).toString(), QStringLiteral("Failed to register Open with entry."));
        QVERIFY(!openWith->isChecked());
        openWith->click();
        QVERIFY(openWith->isChecked());
        QVERIFY(settings()->getIni("Others/open_with_viewer").toBool());
        QCOMPARE(regDefault(base, "FriendlyAppName"), QStringLiteral("GlimViewer"));
        const QString path = QDir::toNativeSeparators(dir.filePath("GlimViewer"));
        QCOMPARE(regDefault(base + "\\shell\\open\\command"), "\"" + path + "\" -- \"%1\"");
        const QStringList types = RegistryKey::open(RegistryRoot::HKCU, base + "\\SupportedTypes").valueNames();
        // The types are stored as value names of the key, one for each entry of
        // buildSupportedTypes().
        QCOMPARE(types.size(), glim_settings::shell_registration::buildSupportedTypes().size());
        QVERIFY(types.contains(".pdf"));
        // Registered again with a type disabled: the key is rebuilt, the type gone.
        settings()->setIni("Others/disabled_types", QStringList{"PDF"});
        page->save();
        // The setting said "PDF", in upper case and without a dot, and still removes ".pdf".
        // Adding the current types to the old key would have left the value in place, so the key
        // has to be rebuilt.
        QVERIFY(!RegistryKey::open(RegistryRoot::HKCU, base + "\\SupportedTypes").valueNames().contains(".pdf"));
        // init() does not reset this list, so it is emptied here for the tests that follow.
        settings()->setIni("Others/disabled_types", QStringList());
        openWith->click();
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, base));
        QVERIFY(!settings()->getIni("Others/open_with_viewer").toBool());
    }

    // Enabled viewers against disabled types.
    void supportedTypes_data()
    {
        QTest::addColumn<QStringList>("off");      // viewers switched off
        QTest::addColumn<QStringList>("disabled"); // Others/disabled_types
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("all") << QStringList() << QStringList()
                             << QStringList{".png", ".pdf", ".md", ".txt", ".mp3", ".zip"} << QStringList();
        QTest::newRow("no pictures") << QStringList{"Image"} << QStringList() << QStringList{".pdf", ".mp3"}
                                     << QStringList{".png", ".gif"};
        QTest::newRow("no pdf, no media") << QStringList{"PDF", "Media"} << QStringList() << QStringList{".png", ".txt"}
                                          << QStringList{".pdf", ".mp3", ".mp4"};
        QTest::newRow("md disabled twice")
            << QStringList() << QStringList{"md", ".MD"} << QStringList{".txt"} << QStringList{".md"};
        // The six names are the full set used in supportedTypes(), which is what lets the last
        // check there expect an empty list.
        QTest::newRow("none enabled") << QStringList{"Image", "Media", "PDF", "Folder", "Text", "WebView"}
                                      << QStringList() << QStringList() << QStringList{".png", ".txt", ".pdf"};
    }
    void supportedTypes()
    {
        QFETCH(QStringList, off);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QStringList viewers{"Image", "Media", "PDF", "Folder", "Text", "WebView"};
        // Each viewer has its switch under its own name, such as "PDF/enabled", and is set in both
        // directions so that a row does not depend on the one before.
        for (const QString& v : viewers)
            settings()->setIni(v + "/enabled", !off.contains(v));
        settings()->setIni("Others/disabled_types", disabled);
        // Three awkward entries: one with spaces, in capitals and without a dot, one in proper
        // form, and one empty. The first two must come out as a single ".jpg", and the empty one
        // must vanish.
        settings()->setIni("Text/extra_support", QStringList{" JPG ", ".jpg", ""});
        const QStringList types = glim_settings::shell_registration::buildSupportedTypes();
        // The settings are put back before the first check, because a failing check leaves the
        // function at once and would pass the changes on to the next row.
        for (const QString& v : viewers)
            settings()->setIni(v + "/enabled", true);
        settings()->setIni("Others/disabled_types", QStringList());
        settings()->setIni("Text/extra_support", QStringList());
        for (const QString& t : present)
            QVERIFY2(types.contains(t), qPrintable(t));
        for (const QString& t : absent)
            QVERIFY2(!types.contains(t), qPrintable(t));
        // Comparing with a sorted copy freed of duplicates checks order and uniqueness in one
        // step; a failure shows the list as it came.
        QStringList sorted = types;
        std::sort(sorted.begin(), sorted.end());
        sorted.removeDuplicates();
        QCOMPARE(types, sorted);
        // The size check rules out a bare ".", which an empty entry would become if a dot were
        // simply put in front.
        for (const QString& t : types)
            QVERIFY2(t.startsWith('.') && t == t.toLower() && t.size() > 1, qPrintable(t));
        // The extra types belong to the Text viewer, so they are expected only while it is
        // enabled. In the row "no pictures" they still supply ".jpg" although the picture viewer
        // is off.
        if (!off.contains("Text"))
            QCOMPARE(types.count(".jpg"), 1);
        // Applies to the row "none enabled", where 6 of 6 viewers are off: the extra types must
        // not slip in without the Text viewer.
        if (off.size() == viewers.size())
            QVERIFY(types.isEmpty());
    }
};

GLIM_TEST_CLASS(TestSystemPage)
#include "tst_systempage.moc"
