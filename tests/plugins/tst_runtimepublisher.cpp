// Publishing the refreshed extension state to the viewer runtime, and the roll-back when the runtime refuses
// because a viewer of a real plug-in library (a test library of the build, loaded by the library back-end) is open;
// the packages in use then survive the cleaner until a restart, which a real Glim start shows.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "app/coordinator/extensionruntimepublisher.h"
#include "extensionstatekit.h"
#include "framework/viewermanager.h"
#include "plugins/dllbackend.h"
#include "plugins/extensionstateservice.h"
#include "plugins/pluginpackagecleaner.h"
#include "settings/settingshelper.h"
#include "viewers/plugin/pluginviewerruntime.h"
#include "windows/wndmanager.h"

#include <QDirIterator>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

const QString kTestLibrary = QStringLiteral(GLIM_TESTS_DIR "/testplugins/glimtest_v3/glimtest_v3.so");

// The viewer runtime of the program: the library back-end, whose viewers keep their libraries loaded.
struct Runtime {
    ViewerManager viewers;
    DllBackend* dll = nullptr;
    WndManager windows;
    Runtime()
    {
        auto runtime = std::make_unique<PluginViewerRuntime>();
        dll = &runtime->dllBackend();
        viewers.setPluginRuntime(std::move(runtime));
    }
    // A viewer of the test library, open outside every preview window (the publisher closes those it finds there).
    QPointer<QObject> openLibraryViewer() { return dll->createViewer(kTestLibrary, nullptr).viewer; }
};

// A library plug-in package: a manifest and its own copy of the test library.
bool writeLibraryPackage(const QString& root, const QString& id)
{
    if (!statekit::writePackage(root, id,
                                {{"backend", "dll"},
                                 {"capabilities", QJsonArray{"preview"}},
                                 {"extensions", QJsonArray{"v3x"}},
                                 {"entry", "viewer.so"},
                                 {"command", QJsonValue()},
                                 {"invocations", QJsonValue()}}))
        return false;
    return QFile::copy(kTestLibrary, root + "/viewer.so");
}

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
        Runtime rt;
        QVERIFY(glim_core::ExtensionRuntimePublisher::reloadRuntime(rt.windows, rt.viewers, *service.currentState()));
        QCOMPARE(rt.viewers.extensionRegistry(), service.currentState());

        store.setValue("Plugins/registry", QVariantList{userControl("a"), userControl("b")});
        QPointer<QObject> viewer;
        if (busy)
            QVERIFY(viewer = rt.openLibraryViewer());
        QCOMPARE(glim_core::ExtensionRuntimePublisher::refreshAndPublish(rt.windows, rt.viewers, service, publish),
                 result);
        QCOMPARE(ids(service.currentState()), after);
        QCOMPARE(bool(viewer), busy); // the refusal leaves the viewer alone
        delete viewer.data();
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
        Runtime rt;
        QPointer<QObject> viewer = rt.openLibraryViewer();
        QVERIFY(viewer);
        const glim_core::RuntimeSwitchResult refused =
            glim_core::ExtensionRuntimePublisher::switchRuntime(rt.windows, rt.viewers, service);
        QVERIFY(!refused.switched);
        QVERIFY(refused.protection.valid);
        const QList<glim_plugin::PackagePath> expected{
            glim_plugin::PackagePath::withFields(QFileInfo(dir.path()).absolutePath(), dir.path())};
        QCOMPARE(refused.protection.retainedPackages, expected);
        QCOMPARE(refused.errors, QStringList{"Plugin runtime could not be switched safely; restart is required."});
        // A later successful switch still protects them: the library stayed loaded until then.
        delete viewer.data();
        const glim_core::RuntimeSwitchResult ok =
            glim_core::ExtensionRuntimePublisher::switchRuntime(rt.windows, rt.viewers, service);
        QVERIFY(ok.switched);
        QVERIFY(ok.errors.isEmpty());
        QCOMPARE(ok.protection.retainedPackages, expected);
    }

    // An open viewer of a library plug-in package refuses the switch: the package stays protected from the cleaner
    // for the rest of the process, also after a later switch succeeds; records without a package never appear. The
    // next start of Glim, which has loaded nothing, lets the cleaner remove it.
    void refusedPackagesSurviveTheCleanerUntilRestart()
    {
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* d : {"tmp", "data", "run"})
            QVERIFY(QDir(dir.path()).mkpath(d));
        env.insert("TMPDIR", dir.filePath("tmp"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("GLIM_RUNTIME_DIR", dir.filePath("run"));
        const QString root = dir.filePath("plugins");
        QVERIFY(writeLibraryPackage(root + "/first", "acme.first"));
        QVERIFY(statekit::writePackage(root + "/second", "acme.second"));
        // The settings of that Glim, used here first.
        QVERIFY(QDir().mkpath(dir.filePath("data/Tovak/Glim")));
        QSettings store(dir.filePath("data/Tovak/Glim/config.ini"), QSettings::IniFormat);
        store.setValue("Others/version", "4.8.0");
        store.setValue("Plugins/schema", 3);
        store.setValue("Plugins/install_dir", root);
        store.setValue("Plugins/registry",
                       QVariantList{statekit::canonicalItem("acme.first", root + "/first"), userControl("u")});
        ExtensionServiceContext context;
        context.installRoot = root;
        ExtensionStateService service(&store, context, 0);
        Runtime rt;
        const glim_core::RuntimeSwitchResult first =
            glim_core::ExtensionRuntimePublisher::switchRuntime(rt.windows, rt.viewers, service);
        QVERIFY(first.switched);
        QVERIFY(first.protection.valid);
        // The list is the process's: earlier refusals in this run stay in it.
        const QList<glim_plugin::PackagePath> earlier = first.protection.retainedPackages;

        // The package's own viewer, made from its library through the viewer registry.
        QPointer<ViewerBase> viewer = ViewerManager::createInstanceByName("acme.first", nullptr);
        QVERIFY(viewer);
        QVERIFY(rt.viewers.isDllViewer(viewer));
        QCOMPARE(rt.dll->loaderCount(), 1);

        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        const glim_plugin::PackagePath firstPackage(root + "/first", root);
        const glim_plugin::PackagePath secondPackage(root + "/second", root);
        QCOMPARE(firstPackage.root, canonicalRoot);
        const glim_core::RuntimeSwitchResult refused =
            glim_core::ExtensionRuntimePublisher::switchRuntime(rt.windows, rt.viewers, service);
        QVERIFY(!refused.switched);
        QVERIFY(viewer);
        QVERIFY(!earlier.contains(firstPackage));
        const QList<glim_plugin::PackagePath> one{firstPackage};
        QCOMPARE(refused.protection.retainedPackages, earlier + one);
        QCOMPARE(service.currentState()->records().size(), 2); // back at the state the runtime uses

        // The registry moves on to the second package; the removal of the first is recorded. With the viewer
        // closed the switch goes ahead, and the first package is still protected.
        store.setValue("Plugins/registry",
                       QVariantList{statekit::canonicalItem("acme.second", root + "/second"), userControl("u")});
        PluginPackageStore packages(&store);
        QVERIFY(packages.addPendingDeletion(
            {QUuid::createUuid(), firstPackage, {}, CleanupMethod::Permanent, CleanupStage::Original}));
        delete viewer.data();
        const glim_core::RuntimeSwitchResult later =
            glim_core::ExtensionRuntimePublisher::switchRuntime(rt.windows, rt.viewers, service);
        QVERIFY(later.switched);
        QCOMPARE(rt.dll->loaderCount(), 0);
        QVERIFY(later.protection.retainedPackages.contains(firstPackage));
        glim_plugin::PluginPackageCleaner cleaner;
        QStringList errors;
        cleaner.processPendingDeletions(root, service.references(), later.protection.retainedPackages, packages,
                                        &errors);
        QVERIFY(QFileInfo::exists(root + "/first/viewer.so"));
        QCOMPARE(packages.readPendingDeletions().size(), 1);

        // A second refusal adds the packages then in use, each once.
        QPointer<QObject> again = rt.openLibraryViewer();
        QVERIFY(again);
        const glim_core::RuntimeSwitchResult refusedAgain =
            glim_core::ExtensionRuntimePublisher::switchRuntime(rt.windows, rt.viewers, service);
        QVERIFY(!refusedAgain.switched);
        const QList<glim_plugin::PackagePath> both{firstPackage, secondPackage};
        QCOMPARE(refusedAgain.protection.retainedPackages, earlier + both);
        delete again.data();
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);

        // A restart: Glim's start-up cleaner, with nothing loaded, removes the package and its record.
        glimtest::TestProgram glim("Glim", {});
        glim.setEnvironment(env)
            .setEnv("QT_QPA_PLATFORM", "offscreen")
            .setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        QVERIFY2(glimtest::waitUntil([&] { return !QFileInfo::exists(root + "/first"); }, 60000),
                 qPrintable(glim.log().right(3000)));
        QVERIFY(glimtest::waitUntil([&] { return glim.log().contains("init CL done"); }, 30000));
        glim.stop();
        store.sync();
        QVERIFY(PluginPackageStore(&store).readPendingDeletions().isEmpty());
        QVERIFY(QFileInfo::exists(root + "/second/plugin.json"));
    }
};

GLIM_TEST_CLASS(TestRuntimePublisher)
#include "tst_runtimepublisher.moc"
