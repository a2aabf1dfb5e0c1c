// Publishing the refreshed extension state to the viewer runtime, and the roll-back when the runtime refuses
// because a plug-in library viewer cannot be unloaded.
#include "support/testsupport.h"

#include "app/coordinator/extensionruntimepublisher.h"
#include "framework/viewermanager.h"
#include "plugins/extensionstateservice.h"
#include "settings/settingshelper.h"
#include "windows/wndmanager.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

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
        QCOMPARE(refused.protection.retainedPackages, QStringList{dir.path()});
        QCOMPARE(refused.errors, QStringList{"Plugin runtime could not be switched safely; restart is required."});
        // A later successful switch still protects them: the library stays loaded until the restart.
        live = false;
        const glim_core::RuntimeSwitchResult ok =
            glim_core::ExtensionRuntimePublisher::switchRuntime(windows, viewers, service);
        QVERIFY(ok.switched);
        QVERIFY(ok.errors.isEmpty());
        QCOMPARE(ok.protection.retainedPackages, QStringList{dir.path()});
    }
};

GLIM_TEST_CLASS(TestRuntimePublisher)
#include "tst_runtimepublisher.moc"
