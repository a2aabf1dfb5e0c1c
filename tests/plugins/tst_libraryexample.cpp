// The library example of docs/plugins.md (docs/plugins/file-facts), built from its own CMakeLists.txt: its package
// loads through the real manifest loader without an error or a warning, and the library back-end makes its viewer,
// which shows the file the host gives it and reports "loaded" (or, for a file that is gone, fails with the reason).
#include "support/testsupport.h"

#include "framework/viewercontext.h"
#include "plugins/dllbackend.h"
#include "plugins/manifestloader.h"
#include "viewers/plugin/pluginviewerruntime.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Looks through all signals recorded so far, not just the last, for a state change to the given
// state. It does not wait, so callers that need time wrap it in QTRY_VERIFY.
bool reported(const QSignalSpy& spy, int state)
{
    for (const QList<QVariant>& a : spy)
        if (a.at(0).toInt() == VCT_StateChange && toStateChangeValue(a.at(1)) == state)
            return true;
    return false;
}

} // namespace

// The slots run in the order they are declared, and they depend on it: packageLoadsCleanly fills
// the folder and the record that previewsAFile then uses.
class TestLibraryExample : public QObject {
    Q_OBJECT
private:
    // Shared by the slots, since the library that the record points to must still be on disk when
    // the viewer is made.
    QTemporaryDir m_dir;
    // Stays empty if the package failed to load, which previewsAFile checks before it goes on.
    std::optional<ExtensionRecord> m_record;

private slots:
    // The package as the document describes it: the manifest beside the library it names.
    void packageLoadsCleanly()
    {
        const QString root = m_dir.filePath("file-facts");
        QVERIFY(QDir().mkpath(root));
        QVERIFY(
            QFile::copy(QStringLiteral(GLIM_SOURCE_DIR "/docs/plugins/file-facts/plugin.json"), root + "/plugin.json"));
        QVERIFY(QFile::copy(QStringLiteral(GLIM_FILE_FACTS_LIBRARY), root + "/file_facts.so"));
        ManifestLoadContext c;
        c.manifestPath = root + "/plugin.json";
        c.packageRoot = root;
        c.environment = QProcessEnvironment::systemEnvironment();
        const ManifestLoadResult r = loadCanonicalManifest(c);
        QVERIFY2(r.record, qPrintable(r.errors.join('\n')));
        // A record can come back together with warnings, so having one does not yet prove a clean
        // load.
        QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join('\n')));
        QCOMPARE(r.record->id, QStringLiteral("example.file-facts"));
        QCOMPARE(r.record->backend, ExtensionBackend::Dll);
        QCOMPARE(r.record->extensions, QStringList{"bin"});
        m_record = r.record;
    }

    void previewsAFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("a file") << true;
        QTest::newRow("a file that is gone") << false;
    }
    void previewsAFile()
    {
        QFETCH(bool, exists);
        QVERIFY(m_record);
        // Both rows use the same path, so the second has to remove what the first wrote.
        const QString file = m_dir.filePath("sample.bin");
        if (exists) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1234, 'x'));
        } else {
            QFile::remove(file);
        }
        DllBackend backend(&makePluginViewer);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        const DllViewerResult made = backend.createCanonicalViewer(*m_record, &host);
        auto* viewer = qobject_cast<ViewerBase*>(made.viewer.data());
        QVERIFY2(viewer, qPrintable(made.error));
        QCOMPARE(viewer->getViewerName(), QStringLiteral("FileFacts"));
        layout->addWidget(viewer);
        // The spy has to listen before the context is attached; signals sent during the attaching
        // would otherwise be lost.
        QSignalSpy spy(viewer, &ViewerBase::sigCommand);
        ViewerContext* context = ViewerContext::create();
        context->setPath(file);
        attachViewerContext(viewer, nullptr, context);
        host.show();
        if (exists) {
            // Checked without waiting: the loaded state must have been reported by the time show()
            // returns.
            QVERIFY(reported(spy, VCV_Loaded));
            auto* name = viewer->findChild<QLabel*>(QStringLiteral("file_facts_name"));
            QVERIFY(name);
            QCOMPARE(name->text(), QStringLiteral("sample.bin"));
            QTRY_VERIFY(name->isVisible() && name->width() > 0);
            bool sized = false;
            // The number is formatted by the locale, for example "1,234 bytes" in English, so the
            // expected text is built the same way.
            for (const QLabel* l : viewer->findChildren<QLabel*>())
                sized = sized || l->text().contains(QLocale().toString(qint64(1234)) + " bytes");
            QVERIFY(sized);
        } else {
            QTRY_VERIFY(reported(spy, VCV_LoadFailed));
            // The reason must come directly before the failed state, which is the last signal:
            // with five signals, index 3 is the message and index 4 the state.
            const QList<QVariant>& reason = spy.at(spy.size() - 2);
            QCOMPARE(reason.at(0).toInt(), int(VCT_ShowToastMsg));
            QCOMPARE(reason.at(1).toString(), "There is no file at " + file + ".");
        }
        // The viewer goes before the back-end is asked. Left to the host's destructor, it would
        // still be alive during the two checks below, and its library could not be expected to
        // unload.
        delete viewer;
        delete context;
        QVERIFY(!backend.hasActiveViewers());
        QVERIFY(backend.unloadAll());
    }
};

GLIM_TEST_CLASS(TestLibraryExample)
#include "tst_libraryexample.moc"
