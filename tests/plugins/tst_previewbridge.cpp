// The preview capability bridge: which records it refuses to make viewer types of (and the texts), what it registers
// for the others, and the checks on a legacy library viewer's map, over real folders, a link and a test library.
#include "support/testsupport.h"

#include "framework/viewermanager.h"
#include "plugins/dllbackend.h"
#include "viewers/plugin/pluginviewerruntime.h"
#include "viewers/plugin/previewcapabilitybridge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A record the bridge accepts as it stands, so each refusal row has to spoil it on purpose. The id
// is kept exactly as given, blanks included, and the invocation is default-constructed:
// registration goes through without a command, since nothing is run here.
ExtensionRecord previewRecord(const QString& id, ExtensionBackend backend = ExtensionBackend::Process)
{
    ExtensionRecord r;
    r.id = id;
    r.name = id + " name";
    r.backend = backend;
    r.executionContract = ExecutionContract::CanonicalV1;
    r.capabilities = {ExtensionCapability::Preview};
    r.extensions = {"brx"};
    r.invocations.insert(ExtensionCapability::Preview, ExtensionInvocation());
    return r;
}

} // namespace

class TestPreviewBridge : public QObject {
    Q_OBJECT
private:
    // Shared by the rows of legacyLibraryMaps: the first row fills it, the later ones reuse what
    // is there.
    QTemporaryDir m_dir;

private slots:
    void refusals_data()
    {
        // A keyword that refusals() turns into edits of a good record. A keyword it doesn't know
        // changes nothing, so the record would register and the row would fail.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        // The texts quote the id untrimmed, with the blanks around my.id, although a viewer type
        // is registered under the trimmed one.
        QTest::newRow("no preview") << "property only"
                                    << "record ' my.id ' does not declare the Preview capability";
        QTest::newRow("legacy") << "legacy"
                                << "record ' my.id ' uses the legacy execution contract; canonical preview "
                                   "registration is not applicable";
        QTest::newRow("user control") << "user control"
                                      << "record ' my.id ' uses the legacy execution contract; canonical preview "
                                         "registration is not applicable";
        // Three blanks are empty once trimmed, which is what counts here; the text still shows all
        // three.
        QTest::newRow("blank id") << "blank id"
                                  << "record '   ' has an empty canonical ID";
        QTest::newRow("unknown backend") << "backend 7"
                                         << "record ' my.id ' uses an unsupported backend";
        // The checks run in order: the first failing one speaks.
        QTest::newRow("blank legacy record") << "blank legacy"
                                             << "record '   ' uses the legacy execution contract; canonical preview "
                                                "registration is not applicable";
    }
    void refusals()
    {
        QFETCH(QString, change);
        QFETCH(QString, error);
        ExtensionRecord r = previewRecord(" my.id ");
        if (change == "property only")
            r.capabilities = {ExtensionCapability::Property};
        // "blank legacy" matches here and at the "blank" test below, so that record has two
        // faults: the legacy contract and an id of blanks. Its expected text is the one about the
        // contract.
        if (change == "legacy" || change == "blank legacy")
            r.executionContract = ExecutionContract::Legacy;
        if (change == "user control")
            r.executionContract = ExecutionContract::UserControlV1;
        if (change.startsWith("blank"))
            r.id = "   ";
        if (change == "backend 7")
            r.backend = ExtensionBackend(7);
        // The manager and the back-end are new for each row, so no row depends on what an earlier
        // one handed to them.
        ViewerManager manager;
        DllBackend dll(&makePluginViewer);
        // Compared with the count after the calls, so the check holds whatever types are
        // registered already.
        const qsizetype before = ViewerManager::getAllDescriptors().size();
        // A marker no refusal produces: if the bridge refused without writing its reason, the
        // comparison would show this word.
        QString text = "untouched";
        QVERIFY(!PreviewCapabilityBridge::registerRecord(r, manager, dll, &text));
        QCOMPARE(text, error);
        // The error pointer is optional. Without one the same record must be refused just the
        // same.
        QVERIFY(!PreviewCapabilityBridge::registerRecord(r, manager, dll, nullptr));
        QCOMPARE(ViewerManager::getAllDescriptors().size(), before);
        // Asks for the name a registration would have used: "my.id" for " my.id ", and the empty
        // name for the blank ids.
        QVERIFY(!ViewerManager::hasViewer(r.id.trimmed()));
    }

    // One sequence on one manager: the second half needs the type that the first half registered.
    void registrations()
    {
        ViewerManager manager;
        DllBackend dll(&makePluginViewer);
        ExtensionRecord spaced = previewRecord("  acme.view ");
        spaced.state.enabled = false; // the caller filters; the bridge registers what it is given
        // A record without extensions still becomes a viewer type, which can then be asked for by
        // name; its descriptor lists none.
        spaced.extensions.clear();
        QString text = "untouched";
        QVERIFY(PreviewCapabilityBridge::registerRecord(spaced, manager, dll, &text));
        // Success leaves the caller's text alone, so the return value has to be read, not the
        // text.
        QCOMPARE(text, QString("untouched"));
        QVERIFY(ViewerManager::hasViewer("acme.view"));
        QVERIFY(ViewerManager::getDescriptor("acme.view").value("extensions").toStringList().isEmpty());
        // The priority depends on the back-end: 8000 for this process record, 10000 for the
        // library record below.
        QCOMPARE(ViewerManager::getDescriptor("acme.view").value("__priority").toInt(), 8000);

        // The same trimmed id again: the second one stands.
        ExtensionRecord library = previewRecord("acme.view", ExtensionBackend::Dll);
        // Only the name tells the two records apart in the display name, so "second" proves that
        // the entry was replaced.
        library.name = "second";
        QVERIFY(PreviewCapabilityBridge::registerRecord(library, manager, dll, nullptr));
        const ViewerDescriptor& d = ViewerManager::getDescriptor("acme.view");
        QCOMPARE(d.value("__display_name").toString(), QString("second"));
        QCOMPARE(d.value("__priority").toInt(), 10000);
        QCOMPARE(d.value("__plugin_meta").toMap().value("type").toString(), QString("dll"));
        QCOMPARE(d.value("__plugin_meta").toMap().value("roles").toStringList(), QStringList{"viewer"});
        // Its library can't be found: no viewer, and the next call asks the back-end again.
        QVERIFY(!ViewerManager::createInstanceByName("acme.view", nullptr));
        QVERIFY(!ViewerManager::createInstanceByName("acme.view", nullptr));
    }

    void legacyLibraryMaps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("error"); // %D: the plug-in folder
        // The one format of the rows that aren't about formats. An accepted row must get the same
        // list back.
        const QStringList f{"lbx"};
        QTest::newRow("valid") << "Lib"
                               << "%D"
                               << "viewer.so" << f << "";
        QTest::newRow("blank name") << "  "
                                    << "%D"
                                    << "viewer.so" << f << "legacy DLL has no resolvable name";
        QTest::newRow("no path") << "Lib"
                                 << ""
                                 << "viewer.so" << f << "legacy DLL 'Lib' is missing path or entry";
        QTest::newRow("no entry") << "Lib"
                                  << "%D"
                                  << "" << f << "legacy DLL 'Lib' is missing path or entry";
        QTest::newRow("relative folder") << "Lib"
                                         << "lib"
                                         << "viewer.so" << f << "legacy DLL 'Lib' path is not absolute: lib";
        // The sub folder exists but holds no viewer.so. The expected text is about the form of the
        // entry, so that check comes before the one that looks for the file.
        QTest::newRow("entry in a folder")
            << "Lib"
            << "%D"
            << "sub/viewer.so" << f << "legacy DLL 'Lib' entry must be a filename: sub/viewer.so";
        QTest::newRow("entry climbs out")
            << "Lib"
            << "%D"
            << "../viewer.so" << f << "legacy DLL 'Lib' entry must be a filename: ../viewer.so";
        // This one has no slash in it, so looking for separators alone would let it through.
        QTest::newRow("entry ..") << "Lib"
                                  << "%D"
                                  << ".." << f << "legacy DLL 'Lib' entry must be a filename: ..";
        QTest::newRow("absolute entry") << "Lib"
                                        << "%D"
                                        << "/lib/viewer.so" << f
                                        << "legacy DLL 'Lib' entry must be a filename: /lib/viewer.so";
        QTest::newRow("no formats") << "Lib"
                                    << "%D"
                                    << "viewer.so" << QStringList() << "legacy DLL 'Lib' has no formats";
        // A library that isn't there gets the same text as one that lies elsewhere.
        QTest::newRow("missing library") << "Lib"
                                         << "%D"
                                         << "none.so" << f << "legacy DLL 'Lib' resolves outside its plugin directory";
        // The link itself lies in the folder and has a plain name. Only following it shows that
        // its target, out.so, is one level up.
        QTest::newRow("link out of the folder")
            << "Lib"
            << "%D"
            << "link.so" << f << "legacy DLL 'Lib' resolves outside its plugin directory";
        // An absolute path that passes the form checks, but the folder is never made.
        QTest::newRow("folder gone") << "Lib"
                                     << "%D/gone"
                                     << "viewer.so" << f << "legacy DLL 'Lib' resolves outside its plugin directory";
    }
    void legacyLibraryMaps()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, entry);
        QFETCH(QStringList, formats);
        QFETCH(QString, error);
        const QString folder = m_dir.filePath("legacy");
        // This function runs once per row and QFile::copy doesn't overwrite. Without the test the
        // second row would fail at the first copy.
        if (!QFileInfo::exists(folder)) {
            QVERIFY(QDir().mkpath(folder + "/sub"));
            QVERIFY(QFile::copy(GLIM_TESTS_DIR "/testplugins/glimtest_v3/glimtest_v3.so", folder + "/viewer.so"));
            // Placed beside the plug-in folder, not in it, as the target of the link made next.
            QVERIFY(QFile::copy(GLIM_TESTS_DIR "/testplugins/glimtest_v3/glimtest_v3.so", m_dir.filePath("out.so")));
            QVERIFY(QFile::link(m_dir.filePath("out.so"), folder + "/link.so"));
        }
        // "%D/gone" becomes the legacy folder followed by "/gone"; "lib" and the empty path hold
        // no marker and stay as they are.
        path.replace("%D", folder);
        const QVariantMap map{{"path", path}, {"entry", entry}, {"formats", formats}, {"extension_id", "old.lib"}};
        const LegacyDllDescriptor d = PreviewCapabilityBridge::describeLegacyDll(map, name);
        QCOMPARE(d.error, error);
        // The map comes back unchanged for refused libraries too.
        QCOMPARE(d.viewerMap, map);
        if (error.isEmpty()) {
            QCOMPARE(d.dllPath, folder + "/viewer.so");
            QCOMPARE(d.extensionId, QString("old.lib"));
            QCOMPARE(d.extensions, formats);
            QCOMPARE(d.name, name);
        } else {
            // The map does name "old.lib" and most refused rows have formats, yet a refused
            // descriptor carries neither.
            QVERIFY(d.extensionId.isEmpty());
            QVERIFY(d.extensions.isEmpty());
        }
    }
};

GLIM_TEST_CLASS(TestPreviewBridge)
#include "tst_previewbridge.moc"
