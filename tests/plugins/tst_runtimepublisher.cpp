// Publishing the refreshed extension state to the viewer runtime, and the roll-back when the runtime refuses
// because a plug-in library viewer cannot be unloaded.
#include "support/testsupport.h"

#include "app/coordinator/extensionruntimepublisher.h"
#include "extensionstatekit.h"
#include "framework/viewermanager.h"
#include "plugins/extensionstateservice.h"
#include "plugins/pluginpackagecleaner.h"
#include "settings/settingshelper.h"
#include "windows/wndmanager.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// A library back-end whose viewers can't be unloaded while `busy` is set.
class BusyRuntime : public NoPluginRuntime {
public:
    explicit BusyRuntime(bool* busy) : m_busy(busy) {}
    bool hasLiveViewers() const override { return *m_busy; }

private:
    bool* m_busy;
};

QVariantMap userControl(const QString& id)
{
    return {{"schema_version", 3},
            {"execution_contract", "user_control_v1"},
            {"id", id},
            {"user_control_action", QVariantMap{{"executable", "/bin/true"}, {"extensions", QStringList{"txt"}}}},
            {"capability_hints", QVariantList{2}}};
}

QStringList ids(const ExtensionRegistry* registry)
{
    QStringList out;
    for (const ExtensionRecord& r : registry->records())
        out << r.id;
    return out;
}

} // namespace

class TestRuntimePublisher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void publishOrRollBack_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("publish");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("published") << false << true << true << QStringList{"a", "b"};
        QTest::newRow("refused and restored") << true << true << false << QStringList{"a"};
        QTest::newRow("refresh only") << true << false << true << QStringList{"a", "b"};
    }
    void publishOrRollBack()
    {
        QFETCH(bool, busy);
        QFETCH(bool, publish);
        QFETCH(bool, result);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", QVariantList{userControl("a")});
        ExtensionStateService service(&store, {}, 0);
        QVERIFY(service.refresh().ok);
        bool live = false;
        ViewerManager viewers;
        viewers.setPluginRuntime(std::make_unique<BusyRuntime>(&live));
        WndManager windows;
        QVERIFY(glim_core::ExtensionRuntimePublisher::reloadRuntime(windows, viewers, *service.currentState()));
        QCOMPARE(viewers.extensionRegistry(), service.currentState());

        store.setValue("Plugins/registry", QVariantList{userControl("a"), userControl("b")});
        live = busy;
        QCOMPARE(glim_core::ExtensionRuntimePublisher::refreshAndPublish(windows, viewers, service, publish), result);
        QCOMPARE(ids(service.currentState()), after);
    }

    void refusedSwitchRetainsPackages()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry",
                       QVariantList{QVariantMap{
                           {"schema_version", 2},
                           {"execution_contract", "legacy"},
                           {"id", "legacy.plugin.x"},
                           {"legacy_payload", QVariantMap{{"source", "plugins_local"},
                                                          {"source_index", 0},
                                                          {"data", QVariantMap{{"type", "convert"},
                                                                               {"path", dir.path()},
                                                                               {"entry", "conv"},
                                                                               {"formats", QStringList{"x"}}}}}}}});
        ExtensionStateService service(&store, {}, 0);
        QVERIFY(service.refresh().ok);
        bool live = true;
        ViewerManager viewers;
        viewers.setPluginRuntime(std::make_unique<BusyRuntime>(&live));
        WndManager windows;
        const glim_core::RuntimeSwitchResult refused =
            glim_core::ExtensionRuntimePublisher::switchRuntime(windows, viewers, service);
        QVERIFY(!refused.switched);
        QVERIFY(refused.protection.valid);
        const QList<glim_plugin::PackagePath> expected{{QFileInfo(dir.path()).absolutePath(), dir.path()}};
        QCOMPARE(refused.protection.retainedPackages, expected);
        QCOMPARE(refused.errors, QStringList{"Plugin runtime could not be switched safely; restart is required."});
        // A later successful switch still protects them: the library stays loaded until the restart.
        live = false;
        const glim_core::RuntimeSwitchResult ok =
            glim_core::ExtensionRuntimePublisher::switchRuntime(windows, viewers, service);
        QVERIFY(ok.switched);
        QVERIFY(ok.errors.isEmpty());
        QCOMPARE(ok.protection.retainedPackages, expected);
    }

    // A plug-in viewer the runtime can't unload refuses the switch: its package stays protected from the cleaner
    // for the rest of the process, also after a later switch succeeds; records without a package never appear.
    void refusedPackagesSurviveTheCleaner()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        QVERIFY(statekit::writePackage(root + "/first", "acme.first"));
        QVERIFY(statekit::writePackage(root + "/second", "acme.second"));
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry",
                       QVariantList{statekit::canonicalItem("acme.first", root + "/first"), userControl("u")});
        ExtensionServiceContext context;
        context.installRoot = root;
        ExtensionStateService service(&store, context, 0);
        bool live = false;
        ViewerManager viewers;
        viewers.setPluginRuntime(std::make_unique<BusyRuntime>(&live));
        WndManager windows;
        const glim_core::RuntimeSwitchResult first =
            glim_core::ExtensionRuntimePublisher::switchRuntime(windows, viewers, service);
        QVERIFY(first.switched);
        QVERIFY(first.protection.valid);
        // The list is the process's: earlier refusals in this run stay in it.
        const QList<glim_plugin::PackagePath> earlier = first.protection.retainedPackages;

        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        const glim_plugin::PackagePath firstPackage{canonicalRoot, root + "/first"};
        const glim_plugin::PackagePath secondPackage{canonicalRoot, root + "/second"};
        live = true;
        const glim_core::RuntimeSwitchResult refused =
            glim_core::ExtensionRuntimePublisher::switchRuntime(windows, viewers, service);
        QVERIFY(!refused.switched);
        QVERIFY(!earlier.contains(firstPackage));
        const QList<glim_plugin::PackagePath> one{firstPackage};
        QCOMPARE(refused.protection.retainedPackages, earlier + one);
        QCOMPARE(service.currentState()->records().size(), 2); // back at the state the runtime uses

        // The registry moves on to the second package; the removal of the first is recorded.
        store.setValue("Plugins/registry",
                       QVariantList{statekit::canonicalItem("acme.second", root + "/second"), userControl("u")});
        PluginPackageStore packages(&store);
        QVERIFY(packages.addPendingDeletion(
            {QUuid::createUuid(), firstPackage, {}, CleanupMethod::Permanent, CleanupStage::Original}));
        live = false;
        const glim_core::RuntimeSwitchResult later =
            glim_core::ExtensionRuntimePublisher::switchRuntime(windows, viewers, service);
        QVERIFY(later.switched);
        QVERIFY(later.protection.retainedPackages.contains(firstPackage));
        glim_plugin::PluginPackageCleaner cleaner;
        QStringList errors;
        cleaner.processPendingDeletions(root, service.references(), later.protection.retainedPackages, packages,
                                        &errors);
        QVERIFY(QFileInfo::exists(root + "/first/plugin.json"));
        QCOMPARE(packages.readPendingDeletions().size(), 1);

        // A second refusal adds the packages then in use, each once.
        live = true;
        const glim_core::RuntimeSwitchResult again =
            glim_core::ExtensionRuntimePublisher::switchRuntime(windows, viewers, service);
        QVERIFY(!again.switched);
        const QList<glim_plugin::PackagePath> both{firstPackage, secondPackage};
        QCOMPARE(again.protection.retainedPackages, earlier + both);

        // What a restart would hand the cleaner (nothing retained): the recorded removal goes ahead.
        cleaner.processPendingDeletions(root, service.references(), QList<glim_plugin::PackagePath>{}, packages,
                                        &errors);
        QVERIFY(!QFileInfo::exists(root + "/first"));
    }
};

GLIM_TEST_CLASS(TestRuntimePublisher)
#include "tst_runtimepublisher.moc"
