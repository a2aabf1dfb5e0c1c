// The settings extension coordinator's import route: where an added file goes, a page's import through the
// coordinator, and the import's worker outlived or replaced.
#include "coordinatorkit.h"

using namespace coordkit;

class TestCoordinatorImport : public QObject {
    Q_OBJECT
private slots:
    // Where an added file goes: the archive route, another page, or the page it was added on (empty answer).
    void importRoute_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("routed"); // "archive <source>", "page <target>", empty: stays
        QTest::newRow("ZIP in capitals") << "pack.ZIP" << int(Properties) << "archive 2";
        QTest::newRow("Property manifest on Viewers") << "property" << int(Viewers) << "page 2";
        QTest::newRow("Preview and Control on Controls") << "preview+control" << int(Controls) << "";
        QTest::newRow("no page capability") << "none" << int(Properties) << "";
        QTest::newRow("older manifest") << "older" << int(Controls) << "page 0";
        QTest::newRow("not JSON") << "garbage" << int(Controls) << "";
        QTest::newRow("a FIFO") << "fifo" << int(Controls) << "";
    }
    void importRoute()
    {
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(QString, routed);
        Store s;
        QString path;
        if (file.endsWith("ZIP")) {
            path = s.dir.filePath(file);
            statekit::writeFile(path, "PK");
        } else if (file == "property") {
            path = s.source("acme.prop", extkit::capabilities({"property"}));
        } else if (file == "preview+control") {
            path = s.source("acme.both", extkit::capabilities({"preview", "control"}));
        } else if (file == "none") {
            path = s.source("acme.none", extkit::capabilities({}));
        } else if (file == "older") {
            path = s.dir.filePath("old/plugin.json");
            statekit::writeFile(path, R"({"name": "Old", "type": "dll", "formats": ["abc"]})");
        } else if (file == "garbage") {
            path = s.dir.filePath("bad/plugin.json");
            statekit::writeFile(path, "{ not json");
        } else {
            path = s.dir.filePath("fifo.json");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        SettingsExtensionCoordinator c;
        QStringList seen;
        connect(
            &c, &SettingsExtensionCoordinator::sigArchiveImportRequested, this,
            [&](const QString&, PluginSettingsPage source, bool& accepted) {
                seen << QStringLiteral("archive %1").arg(int(source));
                accepted = true;
            },
            Qt::DirectConnection);
        connect(
            &c, &SettingsExtensionCoordinator::sigImportRequested, this,
            [&](const QString&, PluginSettingsPage target, bool& accepted) {
                seen << QStringLiteral("page %1").arg(int(target));
                accepted = true;
            },
            Qt::DirectConnection);
        const std::optional<bool> answer = c.prepareImport(probePluginFile(path), PluginSettingsPage(page));
        QCOMPARE(seen, csv(routed));
        QCOMPARE(answer.has_value(), !routed.isEmpty());
        if (answer)
            QVERIFY(*answer);
        QVERIFY(c.candidates().isEmpty());
    }

    // A bound page's import goes through the coordinator: the candidate is adopted, the message cleared and then
    // the dialog asked to show it on the page its capabilities name.
    void pageImportThroughCoordinator()
    {
        Store s;
        SettingsExtensionCoordinator c;
        useStore(c, s);
        StandInPage controls(Controls);
        c.bindPage(&controls);
        QStringList seen;
        connect(&c, &SettingsExtensionCoordinator::sigImportMessage, this,
                [&](const QString& text, ushort ms) { seen << QStringLiteral("message '%1' %2").arg(text).arg(ms); });
        connect(&c, &SettingsExtensionCoordinator::sigShowImportedPackage, this,
                [&](PluginSettingsPage page, const QString& id) {
                    seen << QStringLiteral("show %1 %2").arg(page).arg(id);
                });
        const QString both = s.source("acme.both", extkit::capabilities({"preview", "control"}));
        QVERIFY(importwait::importAndWait(controls, both));
        QCOMPARE(seen, (QStringList{"message '' 0", "show 1 acme.both"}));
        QCOMPARE(c.candidates().size(), 1);
        // A Preview-only manifest added on Controls is handed to the Viewers page; its answer is the result.
        seen.clear();
        connect(
            &c, &SettingsExtensionCoordinator::sigImportRequested, this,
            [&](const QString&, PluginSettingsPage target, bool&) { seen << QStringLiteral("asked %1").arg(target); },
            Qt::DirectConnection);
        QVERIFY(!importwait::importAndWait(controls, s.source("acme.prev", extkit::previewOnly())));
        QCOMPARE(seen, QStringList{"asked 0"});
        seen.clear();
        QVERIFY(!importwait::importAndWait(controls, s.dir.filePath("missing/plugin.json")));
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.at(0).startsWith("message '") && seen.at(0).endsWith(" 10000"));
        QCOMPARE(c.candidates().size(), 1);
    }

    // The file work of an import runs on a worker: the coordinator answers at once, refuses a second import for the
    // page meanwhile and adopts the candidate when the worker is done.
    void importRunsOnAWorker()
    {
        Store s;
        SettingsExtensionCoordinator c;
        useStore(c, s);
        StandInPage viewers(Viewers);
        c.bindPage(&viewers);
        importwait::HeldPackages held("acme.slow");
        std::optional<bool> answer;
        connect(&c, &SettingsExtensionCoordinator::sigImportFinished, this,
                [&](PluginSettingsPage page, bool ok) { answer = page == Viewers && ok; });
        QVERIFY(c.importPlugin(s.source("acme.slow", extkit::previewOnly()), Viewers));
        QVERIFY(held.waitHeld());
        QVERIFY(c.isImporting(Viewers));
        QVERIFY(!c.isImporting(Controls));
        QVERIFY(!c.importPlugin(s.source("acme.other", extkit::previewOnly()), Viewers));
        QVERIFY(c.candidates().isEmpty());
        QVERIFY(!answer);
        held.release();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(*answer);
        QVERIFY(!held.ranOnUiThread());
        QCOMPARE(c.candidates().size(), 1);
        QVERIFY(c.candidates().at(0).ownsDirectory);
        // The candidate's manifest came with it: a later lookup reads nothing, even with the file gone.
        QVERIFY(QFile::remove(c.candidates().at(0).packagePath.directory + "/plugin.json"));
        QVERIFY(c.preparedManifest("acme.slow"));
    }

    // The dialog closed while a file is still being prepared: nothing answers any more, the worker stops at its next
    // journal write, and no folder or live candidate of the package is left.
    void importOutlivedByTheDialog()
    {
        Store s;
        importwait::HeldPackages held("acme.slow");
        bool answered = false;
        {
            SettingsExtensionCoordinator c;
            useStore(c, s);
            StandInPage viewers(Viewers);
            c.bindPage(&viewers);
            connect(&c, &SettingsExtensionCoordinator::sigImportFinished, this, [&] { answered = true; });
            QVERIFY(c.importPlugin(s.source("acme.slow", extkit::previewOnly()), Viewers));
            QVERIFY(held.waitHeld());
        }
        held.release();
        QVERIFY(held.waitLeft());
        QVERIFY(glimtest::waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        QCoreApplication::processEvents();
        QVERIFY(!answered);
        QCOMPARE(QDir(s.installRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        for (const PackageCandidate& candidate : PluginPackageStore(s.settings.get()).readCandidates())
            QCOMPARE(candidate.stage, CandidateStage::CancelledPendingCleanup);
    }

    // A request replaced by a newer one never answers, and its package is not left behind: the copy stops before
    // its first byte and the journal keeps no live candidate of it.
    void replacedImportIsDropped()
    {
        Store s;
        const QString slow = s.source("acme.slow", extkit::previewOnly());
        const QString fast = s.source("acme.fast", extkit::previewOnly());
        importwait::HeldPackages held("acme.slow");
        PluginImportRunner runner;
        QStringList answers;
        auto prepare = [&](const QString& path) {
            runner.prepare(path, ExtensionCapability::Preview, s.service.get(), s.installRoot, QString(),
                           s.settings.get(), [&](const SettingsPluginImportOutcome& o) {
                               answers << (o.ok ? o.extensionId : "refused " + o.message);
                           });
        };
        prepare(slow);
        QVERIFY(held.waitHeld());
        QVERIFY(runner.isBusy());
        prepare(fast);
        QTRY_COMPARE(answers, QStringList{"acme.fast"});
        held.release();
        QVERIFY(held.waitLeft());
        // Its worker ends and its answer is dropped.
        QVERIFY(glimtest::waitUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        QCoreApplication::processEvents();
        QCOMPARE(answers, QStringList{"acme.fast"});
        QVERIFY(!runner.isBusy());
        const QStringList folders = QDir(s.installRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QVERIFY2(folders.at(0).contains("fast"), qPrintable(folders.join(',')));
        for (const PackageCandidate& candidate : PluginPackageStore(s.settings.get()).readCandidates())
            QVERIFY(candidate.path.directory.contains("fast"));
    }
};

GLIM_TEST_CLASS(TestCoordinatorImport)
#include "tst_coordinatorimport.moc"
