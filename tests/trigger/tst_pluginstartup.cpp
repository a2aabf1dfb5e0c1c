// The coordinator's deferred start-up of the plug-in system: package journal recovery, version check, candidate
// recovery and the runtime switch run in this order; a blocked recovery skips the rest of the plug-in steps, falls
// back to the built-in viewers and the start-up goes on.
#include "app/coordinator/appcoordinator.h"
#include "app/coordinator/extensionreloader.h"
#include "app/coordinator/triggercontroller.h"
#include "dialogs/heldremoval.h"
#include "explorers/hookgate.h"
#include "heldreload.h"
#include "plugins/extensionstateservice.h"
#include "plugins/pluginpackagestore.h"
#include "settings/settingshelper.h"
#include "settingsdialog/settingsdlg.h"
#include "support/flush.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

namespace {

// Messages caught while capture is installed, oldest first. Tests clear it before installing the
// handler, so an index from indexOf counts from the start of that run.
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Stores each message as it is logged and passes it on, so the handler that was active before
// still sees it. A string streamed through qDebug keeps its quotes in the text, which is why one
// search below contains a quotation mark.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_log << text;
    if (g_previous)
        g_previous(type, context, text);
}

// Builds one registry item that differs from the others only in its id. The tests can therefore
// tell which stored registry a state was read from by comparing ids alone.
QVariantMap userControl(const QString& id)
{
    return {{"schema_version", 3},
            {"execution_contract", "user_control_v1"},
            {"id", id},
            {"user_control_action", QVariantMap{{"executable", "/bin/true"}, {"extensions", QStringList{"txt"}}}},
            {"capability_hints", QVariantList{2}}};
}

// Keeps the registry's order and any duplicates, so comparing the result with a list checks count
// and order too.
QStringList recordIds(const ExtensionRegistry* registry)
{
    QStringList ids;
    for (const ExtensionRecord& r : registry->records())
        ids << r.id;
    return ids;
}

// Looks through the application's widgets rather than asking a coordinator, so it also works after
// the coordinator is destroyed. Hidden top-level widgets count as well; each match adds 1 because
// the bool converts to int.
int settingsDialogs()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->inherits("BaseDlg") && w->windowTitle() == QObject::tr("Settings");
    return n;
}

// Gives the position of the first line containing the text, or -1 if there is none. Since -1 is
// below every real position, an absent line also compares as earlier than a present one.
qsizetype indexOf(const QString& part)
{
    for (qsizetype i = 0; i < g_log.size(); ++i)
        if (g_log.at(i).contains(part))
            return i;
    return -1;
}

} // namespace

// The settings store is shared by all tests and outlives each coordinator. Values that a start-up
// is to read are written before the coordinator is made, and the registry is emptied again
// afterwards so that the next test does not load them.
class TestPluginStartup : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip the test functions, which all need the settings instance.
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void startupRunsPluginSteps_data()
    {
        // An invalid QVariant means that no journal is written at all, which differs from writing
        // an empty one.
        QTest::addColumn<QVariant>("journal");
        QTest::addColumn<QVariant>("registry");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QStringList>("records");

        // A malformed item is skipped with a log line; the others load.
        QTest::newRow("clean start") << QVariant() << QVariant(QVariantList{userControl("u1"), QString("junk")})
                                     << false << QStringList{"u1"};
        // The registry holds u1, yet no record is expected: a blocked recovery keeps even a
        // well-formed registry from being loaded.
        QTest::newRow("corrupt journal") << QVariant(QString("garbage")) << QVariant(QVariantList{userControl("u1")})
                                         << true << QStringList{};
        // An interrupted transaction is undone before the state is read: the registry it restores is the one used.
        const QVariantMap prepared{
            {"version", 1},
            {"transaction_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"phase", "prepared"},
            {"before", QVariantMap{{"Plugins/registry",
                                    QVariantMap{{"present", true}, {"value", QVariantList{userControl("restored")}}}}}},
            {"after", QVariantMap{{"Plugins/registry", QVariantMap{{"present", true}, {"value", QVariantList{}}}}}}};
        // The stored registry is empty and only the journal's "before" part names "restored", so
        // that id can come from nowhere but the undone transaction.
        QTest::newRow("interrupted transaction")
            << QVariant(prepared) << QVariant(QVariantList{}) << false << QStringList{"restored"};
    }
    void startupRunsPluginSteps()
    {
        QFETCH(QVariant, journal);
        QFETCH(QVariant, registry);
        QFETCH(bool, blocked);
        QFETCH(QStringList, records);
        SettingsHelper* s = SettingsHelper::instance();
        QSettings* store = s->mainStore();
        store->setValue("Plugins/registry", registry);
        if (journal.isValid())
            store->setValue("Plugins/package_transaction", journal);
        // An older stored version: the version check would record the running one.
        s->setIni("Others/version", "4.7.0");
        s->setIni("Others/whatsnew", 1);

        g_log.clear();
        // Installed before the coordinator exists, so that no line of its start-up is missed.
        g_previous = qInstallMessageHandler(capture);
        auto coordinator = std::make_unique<AppCoordinator>();
        // The start-up is deferred, so the test runs the event loop until its last awaited log
        // line appears.
        QTRY_VERIFY_WITH_TIMEOUT(indexOf("init CL done") >= 0, 20000);
        qInstallMessageHandler(g_previous);

        const qsizetype blockedLine = indexOf("plugin package recovery blocked:");
        QCOMPARE(blockedLine >= 0, blocked);
        // Decides something only in the blocked row, where it shows that the start-up went on
        // after the failure. Otherwise blockedLine is -1 and the comparison holds by itself.
        QVERIFY(blockedLine < indexOf("init CL done"));
        // The version check runs only after a successful recovery.
        QCOMPARE(s->getIni("Others/version").toString() == "4.7.0", blocked);
        QStringList ids;
        for (const ExtensionRecord& r : coordinator->extensionState()->currentState()->records())
            ids << r.id;
        QCOMPARE(ids, records);
        // A blocked recovery leaves the journal in the store, while an undone transaction has its
        // journal removed. In the clean row there was none to begin with.
        QCOMPARE(store->contains("Plugins/package_transaction"), blocked);
        const bool malformed = registry.toList().contains(QVariant(QString("junk")));
        // The warning comes from reading the registry, which a blocked recovery never reaches;
        // hence the second condition. Of the present rows only "clean start" contains the junk
        // item and expects the line.
        QCOMPARE(indexOf("extension registry warning: \"Malformed extension registry item") >= 0,
                 malformed && !blocked);

        coordinator.reset();
        // Objects given to deleteLater would otherwise wait for an event loop to run; this deletes
        // them now, before the settings are put back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store->remove("Plugins/package_transaction");
        store->setValue("Plugins/registry", QVariantList{});
        s->setIni("Others/version", QCoreApplication::applicationVersion());
    }

    // The start-up reads the plug-ins on a worker: the interface thread handles its events meanwhile, a file
    // manager's call made then waits for the start-up and is answered once the plug-ins' viewers are in place.
    void startupScanLeavesTheInterfaceFree()
    {
        SettingsHelper* s = SettingsHelper::instance();
        QSettings* store = s->mainStore();
        store->setValue("Plugins/registry", QVariantList{userControl("u1")});
        s->setIni("ignored_extensions", QStringList{"exe"});
        // Must exist before the coordinator, whose start-up read it is to hold.
        HeldReload held;
        auto coordinator = std::make_unique<AppCoordinator>();
        QTRY_COMPARE_WITH_TIMEOUT(held.entered(), 1, 20000);
        QVERIFY(!held.ranOnInterfaceThread());

        bool ran = false;
        // A zero timer fires only if this thread's event loop turns, so it proves that the held
        // read does not block the interface.
        QTimer::singleShot(0, [&ran] { ran = true; });
        QTRY_VERIFY(ran);
        TriggerController* trigger = coordinator->triggerController();
        QSignalSpy handled(trigger, &TriggerController::sigTriggerHandled);
        trigger->onPreviewerShowFile(QDir::temp().filePath("early.exe"), false);
        // Delivers whatever is already queued. A count of 0 after it means the call is being kept
        // back, not merely late.
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(handled.count(), 0);
        QVERIFY(!coordinator->isStarted());
        // The store already lists u1, but the state stays empty until the read is finished.
        QVERIFY(recordIds(coordinator->extensionState()->currentState()).isEmpty());

        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->isStarted(), 20000);
        QVERIFY(!held.timedOut());
        QCOMPARE(recordIds(coordinator->extensionState()->currentState()), QStringList{"u1"});
        // Checked without a further wait: the call made early must have been answered by the time
        // isStarted is seen to be true, and exactly once.
        QCOMPARE(handled.count(), 1);

        coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store->setValue("Plugins/registry", QVariantList{});
        s->setIni("ignored_extensions", QVariant());
    }

    // Quitting while the start-up's worker reads: the coordinator goes at once, and the result that comes later
    // touches nothing of it.
    void quitDuringTheStartupScan()
    {
        HeldReload held;
        g_log.clear();
        g_previous = qInstallMessageHandler(capture);
        auto coordinator = std::make_unique<AppCoordinator>();
        QTRY_COMPARE_WITH_TIMEOUT(held.entered(), 1, 20000);
        coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Still 0 right after the coordinator is gone, so its destruction did not wait for the
        // worker.
        QCOMPARE(held.left(), 0);
        held.release();
        QTRY_COMPARE_WITH_TIMEOUT(held.left(), 1, 20000);
        // The checks for missing log lines below mean something only once the worker has ended and
        // the events it posted have been delivered. The capturing handler stays installed until
        // then.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QVERIFY(glimtest::flushPostedEvents());
        qInstallMessageHandler(g_previous);
        QVERIFY(!held.timedOut());
        QCOMPARE(indexOf("init CL done"), -1);
        QCOMPARE(indexOf("plugin runtime switch failed"), -1);
    }

    // The settings dialog opens once the state it shows is read, once however often it is asked for meanwhile, and
    // not at all when the program ends first.
    void settingsDialogWaitsForTheState_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("opens") << false;
        QTest::newRow("program ends first") << true;
    }
    void settingsDialogWaitsForTheState()
    {
        QFETCH(bool, quit);
        SettingsHelper* s = SettingsHelper::instance();
        QSettings* store = s->mainStore();
        auto coordinator = std::make_unique<AppCoordinator>();
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->isStarted(), 20000);
        // Written after the start-up has read the registry, so the id "later" can reach the
        // dialog's state only through a new read.
        store->setValue("Plugins/registry", QVariantList{userControl("later")});
        QSignalSpy arrived(coordinator->extensionReloader(), &ExtensionReloader::sigResultArrived);
        {
            // Made after the start-up has ended, so the read it holds is the one the dialog asks
            // for.
            HeldReload held;
            coordinator->showSettingsDlg();
            QTRY_COMPARE_WITH_TIMEOUT(held.entered(), 1, 20000);
            // The hook gate closes with the request, before any dialog exists.
            QVERIFY(!isHookGateOpen());
            coordinator->showSettingsDlg();
            QVERIFY(glimtest::flushPostedEvents());
            QVERIFY(!coordinator->settingsFrame());
            QCOMPARE(settingsDialogs(), 0);
            if (quit) {
                // The pointer is null from here on, so later uses of the coordinator are guarded
                // by quit.
                coordinator.reset();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            held.release();
            if (!quit)
                QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(held.left(), 1, 20000);
            QVERIFY(!held.timedOut());
        }
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(settingsDialogs(), quit ? 0 : 1);
        // Two requests still leave a single disabler while the dialog is open. When the program
        // ends first, the pending request's disabler must be gone too.
        QCOMPARE(ScopedHookDisabler::count(), quit ? 0 : 1);
        if (!quit) {
            // One reload: the second request started none.
            QCOMPARE(arrived.count(), 1);
            QVERIFY(coordinator->settingsFrame());
            QCOMPARE(recordIds(coordinator->extensionState()->currentSnapshot()), QStringList{"later"});
            coordinator->settingsFrame()->close();
            // The frame goes only after the event loop has run, hence the wait; the gate must be
            // open again after that.
            QTRY_VERIFY(!coordinator->settingsFrame());
            QVERIFY(isHookGateOpen());
            coordinator.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        store->setValue("Plugins/registry", QVariantList{});
    }

    // An accepted settings dialog that changed the plug-ins' code has the state read again and the viewers switched
    // to it; one that changed only their records has them refreshed in place, without a reload.
    void acceptedSettingsReloadTheViewers_data()
    {
        QTest::addColumn<bool>("runtime");
        QTest::newRow("code changed") << true;
        QTest::newRow("records changed") << false;
    }
    void acceptedSettingsReloadTheViewers()
    {
        QFETCH(bool, runtime);
        SettingsHelper* s = SettingsHelper::instance();
        QSettings* store = s->mainStore();
        store->setValue("Plugins/registry", QVariantList{userControl("before")});
        auto coordinator = std::make_unique<AppCoordinator>();
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->isStarted(), 20000);
        QSignalSpy arrived(coordinator->extensionReloader(), &ExtensionReloader::sigResultArrived);
        coordinator->showSettingsDlg();
        QTRY_VERIFY_WITH_TIMEOUT(coordinator->settingsFrame(), 20000);
        // The baseline: opening the dialog cost one reload. The final count is therefore 2 when
        // the code changed and 1 when only records did.
        QCOMPARE(arrived.count(), 1);
        auto* dlg = qobject_cast<SettingsDlg*>(coordinator->settingsFrame()->contentWidget());
        QVERIFY(dlg);
        QCOMPARE(recordIds(coordinator->extensionState()->currentState()), QStringList{"before"});

        // Changed behind the open dialog, whose state still says "before". Only the handling of
        // the accepted dialog can bring in "after".
        store->setValue("Plugins/registry", QVariantList{userControl("after")});
        emit dlg->sigViewerReloadNeeded(runtime);
        emit dlg->sigAccepted();
        coordinator->settingsFrame()->close();
        QTRY_VERIFY(!coordinator->settingsFrame());
        QTRY_COMPARE_WITH_TIMEOUT(recordIds(coordinator->extensionState()->currentState()), QStringList{"after"},
                                  20000);
        // Lets a reload result that is still queued arrive, so that an unwanted second reload
        // would show in the count.
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(arrived.count(), runtime ? 2 : 1);

        coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store->setValue("Plugins/registry", QVariantList{});
    }

    // Two reloads in a row give the state of the second, whichever result comes last; both callers' continuations
    // run once, in order, when that state is in place.
    void staleReloadResultIsDropped()
    {
        SettingsHelper* s = SettingsHelper::instance();
        QSettings* store = s->mainStore();
        ExtensionStateService state(store, ExtensionServiceContext{}, 0);
        // Declared after the state it points to, so it is destroyed first.
        ExtensionReloader reloader(&state, store);
        QSignalSpy arrived(&reloader, &ExtensionReloader::sigResultArrived);
        QStringList ran;
        // Reads the state at the moment of the call, so each continuation records what was in
        // place when it ran.
        const auto seen = [&state] { return recordIds(state.currentSnapshot()); };
        {
            // Holds the first read only; the second passes it, which makes the results arrive in
            // reverse order.
            HeldReload held(1);
            store->setValue("Plugins/registry", QVariantList{userControl("first")});
            reloader.reload([&] { ran << "1:" + seen().join(','); });
            QTRY_COMPARE_WITH_TIMEOUT(held.entered(), 1, 20000);
            store->setValue("Plugins/registry", QVariantList{userControl("second")});
            reloader.reload([&] { ran << "2:" + seen().join(','); });
            QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 20000);
            // The signal carries the reload's number and whether its result was taken. Reload 2
            // arrives first and is taken.
            QCOMPARE(arrived.at(0).at(0).toULongLong(), 2ull);
            QCOMPARE(arrived.at(0).at(1).toBool(), true);
            QCOMPARE(seen(), QStringList{"second"});
            // The first caller also sees "second": its continuation ran with the newer state
            // instead of waiting for its own, held result.
            QCOMPARE(ran, (QStringList{"1:second", "2:second"}));
            QVERIFY(reloader.isPending() == false);

            held.release();
            QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 20000);
            QVERIFY(!held.timedOut());
        }
        QCOMPARE(arrived.at(1).at(0).toULongLong(), 1ull);
        // Reload 1 arrives late and is refused, so the state keeps "second" and neither
        // continuation runs again.
        QCOMPARE(arrived.at(1).at(1).toBool(), false);
        QCOMPARE(seen(), QStringList{"second"});
        QCOMPARE(ran.size(), 2);
        store->setValue("Plugins/registry", QVariantList{});
    }

    // The start-up's package clean-up runs on a worker: the start-up ends while a pending package folder's removal is
    // held, and the folder and its record go once the removal runs on.
    void startupCleanUpLeavesRemovalToWorker()
    {
        SettingsHelper* s = SettingsHelper::instance();
        QSettings* store = s->mainStore();
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        QVERIFY(QDir().mkpath(root));
        store->setValue("Plugins/install_dir", root);
        store->setValue("Plugins/registry", QVariantList{});
        PendingDeletion record;
        record.taskId = QUuid::createUuid();
        record.original = glim_plugin::PackagePath::withFields(root, root + "/old");
        fillPackage(record.original.directory);
        PluginPackageStore packages(store);
        // The record has to be stored before the coordinator is made, because the start-up's
        // clean-up finds the folder through it.
        QVERIFY(packages.addPendingDeletion(record));

        {
            HeldRemoval held;
            g_log.clear();
            g_previous = qInstallMessageHandler(capture);
            auto coordinator = std::make_unique<AppCoordinator>();
            // The removal is held throughout this wait, so reaching the line shows that the
            // start-up does not depend on it.
            QTRY_VERIFY_WITH_TIMEOUT(indexOf("init CL done") >= 0, 20000);
            qInstallMessageHandler(g_previous);
            QTRY_COMPARE(held.folders(), QStringList{record.original.directory});
            QVERIFY(!held.ranOnInterfaceThread());
            QVERIFY(QFileInfo::exists(record.original.directory + "/d0/f0.txt"));
            // The record outlasts the held removal, so the store still names the folder while its
            // files exist.
            QCOMPARE(packages.readPendingDeletions().size(), 1);

            held.release();
            QTRY_VERIFY(!QFileInfo::exists(record.original.directory));
            // Waited for separately, since the record may go a little later than the folder.
            QTRY_VERIFY(packages.readPendingDeletions().isEmpty());
            coordinator.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(!QFileInfo::exists(root + "/.deleted"));
        store->remove("Plugins/install_dir");
        store->remove("Plugins/pending_deletions");
        store->remove("Plugins/package_candidates");
    }
};

GLIM_TEST_CLASS(TestPluginStartup)
#include "tst_pluginstartup.moc"
