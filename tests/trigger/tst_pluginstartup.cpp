// The coordinator's deferred start-up of the plug-in system: package journal recovery, version check, candidate
// recovery and the runtime switch run in this order; a blocked recovery skips the rest of the plug-in steps, falls
// back to the built-in viewers and the start-up goes on.
#include "app/coordinator/appcoordinator.h"
#include "dialogs/heldremoval.h"
#include "plugins/extensionstateservice.h"
#include "plugins/pluginpackagestore.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

QStringList g_log;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_log << text;
    if (g_previous)
        g_previous(type, context, text);
}

QVariantMap userControl(const QString& id)
{
    return {{"schema_version", 3},
            {"execution_contract", "user_control_v1"},
            {"id", id},
            {"user_control_action", QVariantMap{{"executable", "/bin/true"}, {"extensions", QStringList{"txt"}}}},
            {"capability_hints", QVariantList{2}}};
}

qsizetype indexOf(const QString& part)
{
    for (qsizetype i = 0; i < g_log.size(); ++i)
        if (g_log.at(i).contains(part))
            return i;
    return -1;
}

} // namespace

class TestPluginStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void startupRunsPluginSteps_data()
    {
        QTest::addColumn<QVariant>("journal");
        QTest::addColumn<QVariant>("registry");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QStringList>("records");

        // A malformed item is skipped with a log line; the others load.
        QTest::newRow("clean start") << QVariant() << QVariant(QVariantList{userControl("u1"), QString("junk")})
                                     << false << QStringList{"u1"};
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
        g_previous = qInstallMessageHandler(capture);
        auto coordinator = std::make_unique<AppCoordinator>();
        QTRY_VERIFY_WITH_TIMEOUT(indexOf("init CL done") >= 0, 20000);
        qInstallMessageHandler(g_previous);

        const qsizetype blockedLine = indexOf("plugin package recovery blocked:");
        QCOMPARE(blockedLine >= 0, blocked);
        QVERIFY(blockedLine < indexOf("init CL done"));
        // The version check runs only after a successful recovery.
        QCOMPARE(s->getIni("Others/version").toString() == "4.7.0", blocked);
        QStringList ids;
        for (const ExtensionRecord& r : coordinator->extensionState()->currentState()->records())
            ids << r.id;
        QCOMPARE(ids, records);
        QCOMPARE(store->contains("Plugins/package_transaction"), blocked);
        const bool malformed = registry.toList().contains(QVariant(QString("junk")));
        QCOMPARE(indexOf("extension registry warning: \"Malformed extension registry item") >= 0,
                 malformed && !blocked);

        coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store->remove("Plugins/package_transaction");
        store->setValue("Plugins/registry", QVariantList{});
        s->setIni("Others/version", QCoreApplication::applicationVersion());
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
        QVERIFY(packages.addPendingDeletion(record));

        {
            HeldRemoval held;
            g_log.clear();
            g_previous = qInstallMessageHandler(capture);
            auto coordinator = std::make_unique<AppCoordinator>();
            QTRY_VERIFY_WITH_TIMEOUT(indexOf("init CL done") >= 0, 20000);
            qInstallMessageHandler(g_previous);
            QTRY_COMPARE(held.folders(), QStringList{record.original.directory});
            QVERIFY(!held.ranOnInterfaceThread());
            QVERIFY(QFileInfo::exists(record.original.directory + "/d0/f0.txt"));
            QCOMPARE(packages.readPendingDeletions().size(), 1);

            held.release();
            QTRY_VERIFY(!QFileInfo::exists(record.original.directory));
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
