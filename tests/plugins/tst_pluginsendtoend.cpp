// End to end under Xvfb, over the records the extension state holds: a file previewed through a process plug-in
// (the built-in text viewer shows what the plug-in wrote; screenshot), the rows of a property plug-in reaching the
// inspector through its own handler, and a control action started for the file writing the argv it got.
#include "support/testsupport.h"

#include "app/families/builtinfamilies.h"
#include "fakecontrolprogram.h"
#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "pluginfakes.h"
#include "plugins/controlcapabilityhandler.h"
#include "plugins/extensionregistry.h"
#include "plugins/extensionstateservice.h"
#include "viewers/plugin/processpreviewviewer.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/wndoptions.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Builds a process record with a single capability, whose one invocation is filed under that same
// capability. The id doubles as the name, and the preview test later asks for its viewer by that
// id.
ExtensionRecord record(const QString& id, ExtensionCapability cap, const QStringList& extensions,
                       const QString& command, const QStringList& arguments)
{
    ExtensionRecord r;
    r.id = id;
    r.name = id;
    r.backend = ExtensionBackend::Process;
    // Control actions run under a contract of their own; preview and property records share the
    // canonical one.
    r.executionContract = cap == ExtensionCapability::Control ? ExecutionContract::UserControlV1
                                                              : ExecutionContract::CanonicalV1;
    r.capabilities = {cap};
    r.extensions = extensions;
    ExtensionInvocation inv;
    inv.command = command;
    inv.arguments = arguments;
    // The same number as the result_schema in the JSON that the property record below writes.
    inv.resultSchema = 1;
    r.invocations.insert(cap, inv);
    return r;
}

} // namespace

// initTestCase builds one extension state from three records, and the tests read it without
// changing it, so they don't depend on each other's order. The preview goes through the viewer
// manager, the other two through handlers fed from m_state.
class TestPluginsEndToEnd : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<ExtensionStateService> m_state;
    std::unique_ptr<ViewerManager> m_manager;
    QString m_argvOut;

private slots:
    void initTestCase()
    {
        // The space in the name is deliberate: the control test then shows that a path with a
        // space stays one argument.
        m_file = m_dir.filePath("sample one.src");
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("sample");
        f.close();
        m_argvOut = m_dir.filePath("argv.txt");
        // Set before any process is started, because a child gets the environment as it is at its
        // start.
        qputenv("GLIM_ARGV_OUT", QFile::encodeName(m_argvOut));
        const QString control = fakecontrol::writeProgram(m_dir.path());

        ExtensionRegistry records;
        // The three records claim the same suffix but differ in capability, so each consumer has
        // to pick its own by capability. The control record uses the input path twice, once inside
        // an option and once alone, to show both forms being filled in.
        QVERIFY(records.setRecords(
            {record("e2e.preview", ExtensionCapability::Preview, {"src"}, pluginfakes::program(),
                    {"--write", "${output_file}.txt",
                     "Rendered by the e2e.preview process plug-in\nsecond line of its output\n"}),
             record("e2e.property", ExtensionCapability::Property, {"src"}, pluginfakes::program(),
                    {"--write", "${output_file}.json",
                     R"({"result_schema":1,"data":{"Pages":3,"Author":"Plug-in"}})"}),
             record("e2e.control", ExtensionCapability::Control, {"src"}, control,
                    {"--file=${input_file}", "${input_file}", "-x"})}));
        m_state = std::make_unique<ExtensionStateService>(nullptr, ExtensionServiceContext{}, 1);
        m_state->restoreState(records);

        // The built-in families have to be in place too: the preview test expects the plug-in's
        // .txt output to be shown by the Text viewer.
        installBuiltInViewerFamilies();
        m_manager = std::make_unique<ViewerManager>();
        QVERIFY(m_manager->reload(m_state->currentState()));
    }

    // Releases the manager while the test run is still going on and m_state, from which it was
    // loaded, still exists.
    void cleanupTestCase() { m_manager.reset(); }

    void previewShowsThePluginOutput()
    {
        QCOMPARE(ViewerManager::getPreferredViewer(QFileInfo(m_file)), QStringLiteral("e2e.preview"));
        QWidget window;
        window.resize(800, 500);
        auto* layout = new QVBoxLayout(&window);
        auto* viewer = qobject_cast<ProcessPreviewViewer*>(ViewerManager::createInstanceByName("e2e.preview", &window));
        QVERIFY(viewer);
        // Connected before the context is attached, so that a Loaded state sent early is not lost.
        QSignalSpy spy(viewer, &ViewerBase::sigCommand);
        layout->addWidget(viewer);
        window.show();
        ViewerContext* c = ViewerContext::create();
        c->setPath(m_file);
        c->setSuffix("src");
        c->setViewerType("e2e.preview");
        attachViewerContext(viewer, nullptr, c);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->nestedViewer(), 20000);
        QCOMPARE(viewer->nestedViewer()->getViewerName(), QStringLiteral("Text"));
        // The viewer may send several commands, before and after the one wanted, so the whole
        // record is searched on each poll instead of its last entry. The first argument is the
        // command, the second its value.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(spy.cbegin(), spy.cend(),
                                             [](const QList<QVariant>& a) {
                                                 return a.at(0).toInt() == VCT_StateChange &&
                                                        toStateChangeValue(a.at(1)) == VCV_Loaded;
                                             }),
                                 20000);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        const QString dir = QStringLiteral(GLIM_BUILD_DIR "/screenshots");
        // QImage::save doesn't create folders, so the first run in a fresh build folder needs
        // this.
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + "/plugins-process-preview.png"));
        // The viewer goes before the context attached to it. Deleting it here also takes it out of
        // the window, which would otherwise delete it as its child.
        delete viewer;
        delete c;
    }

    void propertyRowsReachTheInspector()
    {
        // The inspector keeps a pointer to these options, so they are declared first and outlive
        // it.
        WndOptions o(1, 0);
        o.setPath(m_file);
        InspectorController inspector(&o);
        inspector.initPropertyCapability(m_state.get());
        QVERIFY(inspector.propertyHandler());
        inspector.asyncLoad();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The document is read afresh on each poll, as the plug-in's rows arrive later
                // than asyncLoad returns. The JSON number 3 is expected as the text "3".
                for (const auto& group : inspector.document().groups)
                    for (const auto& child : group.children)
                        if (child.row.label == QLatin1String("Pages") && child.row.value == QLatin1String("3"))
                            return true;
                return false;
            }(),
            20000);
    }

    void controlActionGetsItsArgv()
    {
        ControlCapabilityHandler handler(m_state->currentState());
        const QList<ExtensionRecord> matching = handler.matchingRecords(m_file);
        // All three records accept .src, so a result of one shows that the handler leaves out the
        // preview and property records.
        QCOMPARE(matching.size(), 1);
        QSignalSpy spy(&handler, &ControlCapabilityHandler::finished);
        handler.run(matching.first(), m_file, QUuid::createUuid(), QString());
        QVERIFY(spy.wait(10000));
        QVERIFY(spy.first().at(1).toBool());
        const QStringList argv = fakecontrol::waitForArgv(m_argvOut);
        // Index 0 is the program itself. The path with its space must come back whole in both
        // places, as one element each, without quotes or splitting.
        QCOMPARE(argv.mid(1), (QStringList{"--file=" + m_file, m_file, "-x"}));
    }
};

GLIM_TEST_CLASS(TestPluginsEndToEnd)
#include "tst_pluginsendtoend.moc"
