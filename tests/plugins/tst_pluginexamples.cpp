// The worked examples of docs/plugins.md (docs/plugins/*): each loads through the real manifest loader without an
// error or a warning, and the preview and property examples run through the real back-end and property handler on
// a file of their own, so that what the document shows keeps working.
#include "support/testsupport.h"

#include "plugins/extensionregistry.h"
#include "plugins/manifestloader.h"
#include "plugins/processbackend.h"
#include "plugins/propertycapabilityhandler.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A copy of the example's folder (the loader resolves the package root canonically; the source tree stays clean).
bool copyExample(const QString& name, const QString& to)
{
    const QString from = QStringLiteral(GLIM_SOURCE_DIR "/docs/plugins/") + name;
    QDirIterator it(from, QDir::Files);
    // An absent or empty example folder fails here, so a renamed example can't pass as an empty
    // copy. QDir::Files without a recursive iterator takes just the files lying directly in the
    // folder.
    if (!it.hasNext() || !QDir().mkpath(to))
        return false;
    while (it.hasNext()) {
        const QString file = it.next();
        // QFile::copy never overwrites, so copying into the same folder twice fails and each load
        // needs a folder name of its own. It carries the permissions over, which the later check
        // for an executable command relies on.
        if (!QFile::copy(file, to + "/" + QFileInfo(file).fileName()))
            return false;
    }
    return true;
}

ManifestLoadResult load(const QString& root)
{
    ManifestLoadContext c;
    c.manifestPath = root + "/plugin.json";
    c.packageRoot = root;
    c.environment = QProcessEnvironment::systemEnvironment();
    return loadCanonicalManifest(c);
}

} // namespace

// The tests share one way in: copy an example into m_dir, load the copy, then check the record or
// run it. QVERIFY leaves the test at the first failure, so a record is dereferenced only after its
// presence was checked.
class TestPluginExamples : public QObject {
    Q_OBJECT
private:
    // One folder for the whole class, removed with the object. The copies lie side by side as
    // csv-preview, text-stats, open-folder, run-preview and run-property, so they don't collide.
    QTemporaryDir m_dir;

private slots:
    void examplesLoadCleanly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        // Held as an int, which a test column takes without a metatype declaration; the test casts
        // it back to the enum.
        QTest::addColumn<int>("capability");
        QTest::newRow("preview") << "csv-preview"
                                 << "example.csv-preview" << int(ExtensionCapability::Preview);
        QTest::newRow("property") << "text-stats"
                                  << "example.text-stats" << int(ExtensionCapability::Property);
        QTest::newRow("control") << "open-folder"
                                 << "example.open-folder" << int(ExtensionCapability::Control);
    }
    void examplesLoadCleanly()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(int, capability);
        const QString root = m_dir.filePath(name);
        QVERIFY(copyExample(name, root));
        const ManifestLoadResult r = load(root);
        QVERIFY2(r.record, qPrintable(r.errors.join('\n')));
        QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join('\n')));
        QCOMPARE(r.record->id, id);
        // The whole set is compared, so an example that declares a second capability fails too.
        QCOMPARE(r.record->capabilities, QSet<ExtensionCapability>{ExtensionCapability(capability)});
        const ExtensionInvocation inv = findInvocation(r.record->invocations, ExtensionCapability(capability));
        QVERIFY(QFileInfo(inv.command).isExecutable());
        // The loader gives canonical paths, so the root is made canonical as well before
        // comparing. The added slash keeps a sibling such as "csv-preview2" from matching by
        // prefix.
        QVERIFY(inv.command.startsWith(QFileInfo(root).canonicalFilePath() + "/"));
    }

    void previewExampleRuns()
    {
        const QString root = m_dir.filePath("run-preview");
        QVERIFY(copyExample("csv-preview", root));
        const ManifestLoadResult r = load(root);
        QVERIFY(r.record);
        ExtensionRecord record = *r.record;
        // The contract is set on a copy of the loaded record, so the run doesn't depend on what
        // the loader put there.
        record.executionContract = ExecutionContract::CanonicalV1;
        const QString input = m_dir.filePath("table.csv");
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a,b\n1,2\n");
        f.close();
        const QString owned = m_dir.filePath("owned");
        const QString out = owned + "/req";
        QVERIFY(QDir().mkpath(out));
        ProcessBackend backend;
        QSignalSpy spy(&backend, &ProcessBackend::finished);
        BackendRequest req;
        req.id = QUuid::createUuid();
        req.capability = ExtensionCapability::Preview;
        req.inputFile = input;
        req.outputDirectory = out;
        req.ownedRoot = owned;
        backend.execute(record, req);
        // The signal may already have come while execute ran; waiting then would sit out the
        // timeout for a second one, so the count is looked at first.
        QVERIFY(spy.size() == 1 || spy.wait(20000));
        const auto result = spy.first().first().value<BackendResult>();
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(result.outputFile.endsWith(".txt"));
        QFile shown(result.outputFile);
        QVERIFY(shown.open(QIODevice::ReadOnly));
        // Each comma of the two input rows has become a tab, and the line ends are unchanged.
        QCOMPARE(shown.readAll(), QByteArray("a\tb\n1\t2\n"));

        // Its failure path: exit 3 with the reason on standard error.
        req.id = QUuid::createUuid();
        // No test creates this file, so the script can't read it. The request is otherwise reused,
        // with a fresh id and the same output folder.
        req.inputFile = m_dir.filePath("missing.csv");
        backend.execute(record, req);
        // The spy keeps the first run's signal, so the second result is number two, at index 1.
        QVERIFY(spy.size() == 2 || spy.wait(20000));
        const auto failed = spy.at(1).first().value<BackendResult>();
        QCOMPARE(failed.exitCode, 3);
        QCOMPARE(failed.errorOutput.trimmed(), "cannot read " + req.inputFile);
    }

    void propertyExampleRuns()
    {
        const QString root = m_dir.filePath("run-property");
        QVERIFY(copyExample("text-stats", root));
        const ManifestLoadResult r = load(root);
        QVERIFY(r.record);
        ExtensionRecord record = *r.record;
        record.executionContract = ExecutionContract::CanonicalV1;
        // Declared before the handler, which holds a pointer to it, so that it is destroyed after
        // the handler.
        ExtensionRegistry registry;
        QVERIFY(registry.setRecords({record}));
        const QString input = m_dir.filePath("notes.log");
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("one two\nthree\n");
        f.close();
        PropertyCapabilityHandler handler(&registry);
        QSignalSpy spy(&handler, &PropertyCapabilityHandler::finished);
        // One record is registered and it takes this file, so exactly one request is started.
        QCOMPARE(handler.request(input).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 20000);
        const auto result = spy.first().first().value<PropertyScriptResult>();
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        // Members come in the order of their names, as JSON objects are read.
        QCOMPARE(result.rows,
                 (QList<std::pair<QString, QString>>{{"Counted by", "wc"}, {"Lines", "2"}, {"Words", "3"}}));
        // A nested object of the script's answer arrives as a named subgroup and not among the
        // flat rows compared above.
        QCOMPARE(result.subgroups.size(), 1);
        QCOMPARE(result.subgroups.first().first, QStringLiteral("Limits"));
    }
};

GLIM_TEST_CLASS(TestPluginExamples)
#include "tst_pluginexamples.moc"
