// The library back-end over the test plug-in libraries: both interface versions, the refusals (wrong IID, no viewer,
// a widget that only calls itself a viewer base), the bookkeeping of live viewers and loaders, the checks on where a
// library may lie, and the viewer rebuild refused while a library viewer lives.
#include "support/testsupport.h"

#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "plugins/dllbackend.h"
#include "plugins/extensionregistry.h"
#include "viewers/plugin/pluginviewerruntime.h"
#include "viewers/plugin/viewerv2adapter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Loads the built test libraries through DllBackend and checks the viewer or the error text that
// comes back. There are three ways in: createViewer() takes a plain path, loadLegacy() a name with
// a declared folder, and createCanonicalViewer() a record with a package root; the latter two also
// check where the library lies. Deleting a viewer is what frees the backend to unload, so tests
// that expect unloadAll() or a manager reload to succeed delete their viewers first. Later tests
// attach a context to a version 2 viewer behind its adapter and follow the commands it sends.
// pluginPath() expects each library in a folder of its own name.
QString pluginPath(const char* name)
{
    return QStringLiteral(GLIM_TESTS_DIR "/testplugins/%1/%1.so").arg(QLatin1String(name));
}

} // namespace

class TestDllBackend : public QObject {
    Q_OBJECT
private:
    // Shared by the legacy and the canonical tests, which therefore use different names inside it.
    QTemporaryDir m_dir;

private slots:
    void iidVersion_data()
    {
        QTest::addColumn<QString>("iid");
        QTest::addColumn<int>("version");
        QTest::newRow("v3") << "glim.plugin.interface.preview/3" << 3;
        QTest::newRow("v2") << "glim.plugin.interface.preview/2" << 2;
        // Parsing only reads the number and doesn't judge it: 4 comes back as 4, and
        // createViewer() is what refuses it.
        QTest::newRow("v4") << "glim.plugin.interface.preview/4" << 4;
        QTest::newRow("no slash") << "glim.plugin.interface.preview" << -1;
        // The whole part after the slash must be a number; "x3" is not searched for digits.
        QTest::newRow("not a number") << "glim/x3" << -1;
    }
    void iidVersion()
    {
        QFETCH(QString, iid);
        QFETCH(int, version);
        QCOMPARE(pluginIidVersion(iid), version);
    }

    void insideRoot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("inside");
        QTest::newRow("below, trailing slash") << "/a/b/c.so" << "/a/b/" << true;
        // Trailing slashes on the root don't count, and the root is inside itself.
        QTest::newRow("the root itself") << "/a/b" << "/a/b//" << true;
        // As plain text "/a/bc/x.so" begins with "/a/b", but the next character is "c" and not a
        // slash, so a bare prefix test would wrongly accept it.
        QTest::newRow("sibling sharing a prefix") << "/a/bc/x.so" << "/a/b" << false;
        QTest::newRow("empty") << "" << "/a" << false;
        // The root here is nothing but a slash, so trimming trailing slashes must not leave a root
        // that contains nothing.
        QTest::newRow("root /") << "/x" << "/" << true;
        // Paths here tell letter case apart, so another case is another folder.
        QTest::newRow("other letter case") << "/A/B/c.so" << "/a/b" << false;
    }
    void insideRoot()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(bool, inside);
        QCOMPARE(isPathInsideRoot(path, root), inside);
    }

    void versions()
    {
        DllBackend backend(&makePluginViewer);
        // Declared after the backend and so destroyed before it: if a check ends the test early,
        // the viewers under this parent still go before the backend does.
        QWidget parent;
        int version = 0;
        DllViewerResult v3 = backend.createViewer(pluginPath("glimtest_v3"), &parent, &version);
        QVERIFY2(v3.viewer, qPrintable(v3.error));
        QCOMPARE(version, 3);
        // A version 3 viewer comes back as the plug-in made it, while the version 2 one below
        // comes wrapped in an adapter that is itself a ViewerBase.
        QVERIFY(qobject_cast<ViewerBase*>(v3.viewer.data()));
        QVERIFY(backend.ownsViewer(v3.viewer));
        QVERIFY(!backend.ownsViewer(&parent));

        DllViewerResult v2 = backend.createViewer(pluginPath("glimtest_v2"), &parent, &version);
        QVERIFY2(v2.viewer, qPrintable(v2.error));
        QCOMPARE(version, 2);
        QVERIFY(qobject_cast<ViewerV2Adapter*>(v2.viewer.data()));

        // Refused while viewers live; nothing unloaded.
        QString error;
        QVERIFY(!backend.unloadAll(&error));
        QCOMPARE(error, QStringLiteral("cannot unload DLL plugins while active viewers exist"));
        // The error pointer is optional; the refusal is the same without it.
        QVERIFY(!backend.unloadAll(nullptr));
        // The backend isn't told of the deletion, yet it must stop counting the viewer. After the
        // first of the two it still reports active viewers, after the second none.
        delete v3.viewer.data();
        QVERIFY(backend.hasActiveViewers());
        delete v2.viewer.data();
        QVERIFY(!backend.hasActiveViewers());
        QCOMPARE(backend.loaderCount(), 2); // the libraries stay loaded until unloadAll
        QVERIFY(backend.unloadAll(&error));
        QCOMPARE(backend.loaderCount(), 0);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("version");
        const QString wrong = pluginPath("glimtest_wrongiid");
        QTest::newRow("unknown version")
            << wrong << "unsupported plugin IID version glim.plugin.interface.preview/4 for " + wrong << 4;
        // The library loads and its IID is accepted, so version 3 is reported; the refusal comes
        // only when create() returns null.
        QTest::newRow("no viewer") << pluginPath("glimtest_nullviewer")
                                   << "failed to create v3 viewer from " + pluginPath("glimtest_nullviewer") << 3;
        // Its widget's class is named "ViewerBase", but it is not built on the SDK's base: refused, not written to.
        QTest::newRow("name only") << pluginPath("glimtest_impostor")
                                   << "failed to create v2 viewer from " + pluginPath("glimtest_impostor") << 2;
        // An empty error column means that the text is the loader's own and only has to be there.
        // No IID can be read from this file, so the version stays 0.
        QTest::newRow("not a library") << QStringLiteral(GLIM_TESTS_DIR "/glimfake_plugin") << QString() << 0;
    }
    void refusals()
    {
        QFETCH(QString, library);
        QFETCH(QString, error);
        QFETCH(int, version);
        DllBackend backend(&makePluginViewer);
        QWidget parent;
        int seen = 0;
        const DllViewerResult r = backend.createViewer(library, &parent, &seen);
        QVERIFY(!r.viewer);
        if (error.isEmpty())
            QVERIFY(!r.error.isEmpty()); // the loader's own text
        else
            QCOMPARE(r.error, error);
        QCOMPARE(seen, version);
        // A refused library must not stay in the backend's list of loaders, even when it was
        // loaded far enough to read its IID.
        QCOMPARE(backend.loaderCount(), 0);
        QVERIFY(parent.findChildren<QWidget*>().isEmpty()); // a refused widget is deleted at once
    }

    // An older library plug-in is loaded only with a name, extensions and a library inside its declared folder;
    // every refusal comes before any library is loaded.
    void legacyRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error");
        // Only names at this point: the files behind them are made when legacyRefusals() runs its
        // first row.
        const QString inside = m_dir.filePath("legacy/lib/glimtest_v3.so");
        const QString outside = m_dir.filePath("elsewhere/glimtest_v3.so");
        const QString folder = m_dir.filePath("legacy");
        const QStringList ext{"abc"};
        QTest::newRow("no path") << "n" << QString() << ext << folder
                                 << "legacy DLL descriptor requires an absolute path and a name";
        QTest::newRow("blank name") << "  " << inside << ext << folder
                                    << "legacy DLL descriptor requires an absolute path and a name";
        QTest::newRow("no extensions") << "n" << inside << QStringList{} << folder
                                       << "legacy DLL 'n' has no extensions";
        QTest::newRow("missing library") << "n" << folder + "/gone.so" << ext << folder
                                         << "legacy DLL not found: " + folder + "/gone.so";
        // The path exists but is a folder, and is reported just like a missing file.
        QTest::newRow("a folder") << "n" << folder + "/lib" << ext << folder
                                  << "legacy DLL not found: " + folder + "/lib";
        QTest::newRow("no declared folder") << "n" << inside << ext << QString()
                                            << "legacy DLL 'n' is missing its declared path";
        // The library exists, but a declared folder that doesn't exist can't contain it, so this
        // counts as outside.
        QTest::newRow("declared folder missing") << "n" << inside << ext << m_dir.filePath("nowhere")
                                                 << "legacy DLL resolves outside its plugin directory: " + inside;
        QTest::newRow("outside the folder") << "n" << outside << ext << folder
                                            << "legacy DLL resolves outside its plugin directory: " + outside;
        // The link itself lies in the declared folder and its target in "elsewhere". The target
        // decides, while the message names the path as it was given.
        QTest::newRow("link out of the folder") << "n" << folder + "/link.so" << ext << folder
                                                << "legacy DLL resolves outside its plugin directory: " + folder +
                                                       "/link.so";
        QTest::newRow("accepted") << "n" << inside << ext << folder << QString();
    }
    void legacyRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, library);
        QFETCH(QStringList, extensions);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        const QString inside = m_dir.filePath("legacy/lib/glimtest_v3.so");
        const QString outside = m_dir.filePath("elsewhere/glimtest_v3.so");
        // Done once for all rows. QFile::copy() doesn't overwrite, so a second copy onto the same
        // names would fail the test.
        if (!QFileInfo::exists(inside)) {
            QVERIFY(QDir().mkpath(QFileInfo(inside).absolutePath()));
            QVERIFY(QDir().mkpath(QFileInfo(outside).absolutePath()));
            QVERIFY(QFile::copy(pluginPath("glimtest_v3"), inside));
            QVERIFY(QFile::copy(pluginPath("glimtest_v3"), outside));
            QVERIFY(QFile::link(outside, m_dir.filePath("legacy/link.so")));
        }
        DllBackend backend(&makePluginViewer);
        QWidget parent;
        QVariantMap source;
        // For the "no declared folder" row the key is left out altogether, not set to an empty
        // value.
        if (!folder.isEmpty())
            source.insert("path", folder);
        source.insert("args", QStringList{"--x"});
        const DllViewerResult r = backend.loadLegacy(name, library, extensions, source, &parent);
        if (!error.isEmpty()) {
            QVERIFY(!r.viewer);
            QCOMPARE(r.error, error);
            QCOMPARE(backend.loaderCount(), 0);
            return;
        }
        QVERIFY2(r.viewer, qPrintable(r.error));
        // What the source map held is handed on as properties of the viewer: its "path" inside
        // plugin_meta and its "args" as plugin_cmd.
        QCOMPARE(r.viewer->property("plugin_version").toInt(), 3);
        QCOMPARE(r.viewer->property("plugin_meta").toMap().value("path").toString(), folder);
        QCOMPARE(r.viewer->property("plugin_cmd").toStringList(), QStringList{"--x"});
        delete r.viewer.data();
        QVERIFY(backend.unloadAll(nullptr));
    }

    void adapterPassesOptionsAndCommands()
    {
        DllBackend backend(&makePluginViewer);
        // With no parent the viewer belongs to the test, which deletes it at the end.
        const DllViewerResult r = backend.createViewer(pluginPath("glimtest_v2"), nullptr);
        auto* adapter = qobject_cast<ViewerV2Adapter*>(r.viewer.data());
        QVERIFY(adapter);
        QCOMPARE(adapter->getViewerName(), QStringLiteral("V2Test"));
        QCOMPARE(adapter->getPreferredSize(), QSize(300, 100));
        // Has to be listening before the context is attached: the event loop isn't run between
        // attaching and the search below, so the plug-in's command is sent during the attach
        // itself.
        QSignalSpy spy(adapter, &ViewerBase::sigCommand);
        ViewerContext* c = ViewerContext::create();
        c->setPath("/x/a.md");
        c->setSuffix("md");
        c->setViewerType("t.v2");
        c->setTheme(1);
        // 65537 is 65536 + 1, so its low 16 bits are 1, the index expected back from the plug-in
        // below.
        c->setWndIndex(65537);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        attachViewerContext(adapter, nullptr, c);
        Q_UNUSED(layout);
        // Searches by command type and not by position, since state changes are recorded by the
        // same spy.
        const auto it = std::find_if(spy.cbegin(), spy.cend(), [](const QList<QVariant>& a) {
            return a.at(0).toInt() == VCT_ShowToastMsg;
        });
        QVERIFY(it != spy.cend());
        // No "is_main_wnd" in the context: the plug-in sees false, and the low 16 bits of the window index.
        QCOMPARE(it->at(1).toStringList(), (QStringList{"/x/a.md", "md", "t.v2", "1", "other"}));
        // The theme reaches the plug-in here: its updateTheme() stores the value on the wrapped
        // widget, not on the adapter.
        adapter->appendProperties();
        QCOMPARE(adapter->widget()->property("seen_theme").toInt(), 1);
        // The viewer goes before the context it was attached to, so it never holds a deleted one.
        delete adapter;
        delete c;
    }

    // A version 2 viewer written as a version 3 one is (no layout of its own, its label added to the layout it is
    // given) is shown and loads; one whose own layout is no box layout ends failed with the reason, never loading.
    void adapterLoadsViewersWithoutALayout_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("state");
        QTest::newRow("none of its own") << "" << int(VCV_Loaded);
        QTest::newRow("a grid of its own") << "grid" << int(VCV_LoadFailed);
    }
    void adapterLoadsViewersWithoutALayout()
    {
        QFETCH(QString, layout);
        QFETCH(int, state);
        // The plug-in reads this in create(), so it must be set before createViewer() and can be
        // cleared right after. The empty value of the first row doesn't equal "grid" and gives a
        // viewer with no layout.
        qputenv("GLIMTEST_V2_LAYOUT", layout.toUtf8());
        DllBackend backend(&makePluginViewer);
        QWidget host;
        auto* hostLayout = new QVBoxLayout(&host);
        const DllViewerResult r = backend.createViewer(pluginPath("glimtest_v2natural"), &host);
        qunsetenv("GLIMTEST_V2_LAYOUT");
        auto* adapter = qobject_cast<ViewerV2Adapter*>(r.viewer.data());
        QVERIFY2(adapter, qPrintable(r.error));
        // The label can only become visible and get a size if the adapter is laid out in a window
        // that is shown.
        hostLayout->addWidget(adapter);
        QSignalSpy spy(adapter, &ViewerBase::sigCommand);
        ViewerContext* c = ViewerContext::create();
        c->setPath("/x/shown.md");
        attachViewerContext(adapter, nullptr, c);
        host.show();
        // Looks through all commands so far, since the wanted state may come after others such as
        // "loading".
        const auto reported = [&spy](int wanted) {
            for (const QList<QVariant>& a : spy)
                if (a.at(0).toInt() == VCT_StateChange && toStateChangeValue(a.at(1)) == wanted)
                    return true;
            return false;
        };
        // Runs the event loop until the state is reported or the time is up, so the load may
        // finish after the attach.
        QTRY_VERIFY(reported(state));
        auto* label = adapter->findChild<QLabel*>(QStringLiteral("v2natural_label"));
        if (state == VCV_Loaded) {
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("shown.md"));
            QTRY_VERIFY(label->isVisible());
            QTRY_VERIFY(label->width() > 0 && label->height() > 0);
        } else {
            // The label is made in loadImpl(), so its absence shows that the load was never
            // called.
            QVERIFY(!label);
            // The reason comes first, for the page that replaces the viewer.
            QCOMPARE(spy.first().at(0).toInt(), int(VCT_StateChange)); // "loading", from the host's attach
            // The failed state is the last command and the reason the one before it: with three
            // commands recorded, it is at index 1.
            const QList<QVariant>& reason = spy.at(spy.size() - 2);
            QCOMPARE(reason.at(0).toInt(), int(VCT_ShowToastMsg));
            QVERIFY(reason.at(1).toString().contains("V2Natural"));
        }
        delete adapter;
        delete c;
    }

    void canonicalRecordChecks()
    {
        const QString pkg = m_dir.filePath("pkg");
        QVERIFY(QDir().mkpath(pkg + "/lib"));
        QVERIFY(QFile::copy(pluginPath("glimtest_v3"), pkg + "/lib/viewer.so"));
        QVERIFY(QFile::copy(pluginPath("glimtest_v3"), m_dir.filePath("outside.so")));
        QVERIFY(QFile::link(m_dir.filePath("outside.so"), pkg + "/link.so"));
        // Builds a canonical record with one Preview entry, so that each check varies only the
        // entry and the package root.
        auto record = [&](const QString& entry, const QString& root) {
            ExtensionRecord r;
            r.id = "dll.test";
            r.backend = ExtensionBackend::Dll;
            r.executionContract = ExecutionContract::CanonicalV1;
            r.capabilities = {ExtensionCapability::Preview};
            ExtensionInvocation inv;
            inv.entry = entry;
            r.invocations.insert(ExtensionCapability::Preview, inv);
            r.state.packageRoot = root;
            return r;
        };
        DllBackend backend(&makePluginViewer);
        const QString outside = QStringLiteral("DLL entry must stay inside the install directory");
        // outside.so and the target of link.so both exist, so these are refused for where they lie
        // and not for being missing.
        QCOMPARE(backend.createCanonicalViewer(record("../outside.so", pkg), nullptr).error, outside);
        QCOMPARE(backend.createCanonicalViewer(record("link.so", pkg), nullptr).error, outside);
        // An absolute entry is refused even though it points at the good library inside the
        // package.
        QCOMPARE(backend.createCanonicalViewer(record(pkg + "/lib/viewer.so", pkg), nullptr).error, outside);
        // A package root that doesn't exist gives the "outside" error; "not found" is kept for a
        // missing file under an existing root, as in the next check.
        QCOMPARE(backend.createCanonicalViewer(record("lib/viewer.so", m_dir.filePath("gone")), nullptr).error, outside);
        QCOMPARE(backend.createCanonicalViewer(record("lib/none.so", pkg), nullptr).error,
                 "DLL entry not found: " + pkg + "/lib/none.so");
        QCOMPARE(backend.createCanonicalViewer(record("", pkg), nullptr).error,
                 QStringLiteral("record 'dll.test' has no Preview invocation with an entry"));
        // An empty root has a message of its own and isn't treated as a folder.
        QCOMPARE(backend.createCanonicalViewer(record("lib/viewer.so", ""), nullptr).error,
                 QStringLiteral("record 'dll.test' has no installed path for its DLL entry"));
        const DllViewerResult ok = backend.createCanonicalViewer(record("lib/viewer.so", pkg), nullptr);
        QVERIFY2(ok.viewer, qPrintable(ok.error));
        delete ok.viewer.data();
    }

    void rebuildRefusedWhileALibraryViewerLives()
    {
        ViewerManager manager;
        auto runtime = std::make_unique<PluginViewerRuntime>();
        // Taken before the runtime is moved into the manager. Moving the unique_ptr changes the
        // owner but not the object's address, so the reference stays valid as long as the manager
        // keeps the runtime.
        DllBackend& dll = runtime->dllBackend();
        manager.setPluginRuntime(std::move(runtime));
        ExtensionRegistry registry;
        // With no library viewer alive the reload succeeds, so the refusal further down can only
        // come from the viewer made in between.
        QVERIFY(manager.reload(&registry));
        DllViewerResult r = dll.createViewer(pluginPath("glimtest_v3"), nullptr);
        QVERIFY(r.viewer);
        QWidget holder;
        qobject_cast<QWidget*>(r.viewer.data())->setParent(&holder);
        // The holder is a plain widget; it counts because a library viewer lies beneath it.
        QVERIFY(manager.isDllViewer(&holder));
        QVERIFY(!manager.reload(&registry));
        // Deleting the viewer is enough to lift the refusal; the library needn't be unloaded by
        // hand first.
        delete r.viewer.data();
        QVERIFY(manager.reload(&registry));
    }
};

GLIM_TEST_CLASS(TestDllBackend)
#include "tst_dllbackend.moc"
