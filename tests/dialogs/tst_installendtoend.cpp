// Across real processes, over this process's own settings folder, which is Glim's (the test runs under Glim's
// name): the settings dialog installs a catalog entry from a local HTTPS server and its Okay registers it, and a
// package made here is added with "Add from local", its formats edited with text left typed, and confirmed; Glim
// started on the folder then previews a file through the plug-in (its log names the plug-in as the viewer chosen).
// Deleting the added plug-in and confirming makes Glim's next start remove its folder and nothing else. Closing the
// dialog mid-download leaves nothing behind.
#include "dialogframe.h"
#include "installtestkit.h"
#include "plugins/packagetestkit.h"
#include "plugins/ziptestkit.h"
#include "support/httpsserver.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/extensionstateservice.h"
#include "plugins/installedpackages.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/viewers/plugincatalog.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "ui_settingswndplugins.h"
#include "ui_settingswndpluginsavailable.h"
#include "ui_settingswndpluginslocal.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using testhttps::Answer;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A process plug-in package: its program hands over to the build's fake plug-in, which writes a text the text
// viewer shows.
QByteArray packageZip(const QString& zip, const QString& id, const QString& extension)
{
    const QJsonObject manifest{
        {"schema_version", 1},
        {"id", id},
        {"name", id + " viewer"},
        {"version", "1.0"},
        {"backend", "process"},
        {"capabilities", QJsonArray{"preview"}},
        {"extensions", QJsonArray{extension}},
        {"command", "run.sh"},
        {"invocations", QJsonObject{{"preview", QJsonObject{{"arguments", QJsonArray{"--write", "${output_file}.txt",
                                                                                     "Rendered by " + id + "\n"}}}}}}};
    const QByteArray program = "#!/bin/sh\nexec '" GLIM_TESTS_DIR "/glimfake_plugin' \"$@\"\n";
    if (!ziptest::makeZip(zip, {{"plugin.json", QJsonDocument(manifest).toJson()}, {"run.sh", program, 0100755}}))
        return {};
    return readAll(zip);
}

struct Dialog {
    SettingsDlg* dlg = nullptr;
    QPointer<BaseDlg> frame;
    std::unique_ptr<ExtensionStateService> service;

    Dialog()
    {
        frame = framed(&dlg, QStringLiteral("Settings"));
        service = installtest::openedService(installtest::store()->value("Plugins/install_dir").toString());
        dlg->setExtensionServices(service->snapshotResult(), service.get(), service->retainedReferences());
        dlg->retranslateNav();
        frame->show();
        dlg->loadViewersPage(true);
    }
    ~Dialog() { delete frame; }
    SettingsWndPlugins* viewers() const { return dlg->viewersPage(); }
    QPushButton* button(const char* name) const { return dlg->findChild<QPushButton*>(QLatin1String(name)); }
};

// Glim on this process's settings folder, until what it logs in this run (its log file in the temp folder is
// shared by the runs) shows `line`; that part of the log.
QString runGlim(const QStringList& args, const QString& line)
{
    glimtest::TestProgram glim("Glim", args);
    glim.setEnv("QT_QPA_PLATFORM", "offscreen").setOutput(glimtest::TestProgram::Output::Discard);
    const qsizetype before = glim.log().size();
    if (!glim.start())
        return QStringLiteral("<not started>");
    glimtest::waitUntil([&] { return glim.log().mid(before).contains(line); }, 60000);
    const QString log = glim.log().mid(before);
    glim.stop();
    return log;
}

} // namespace

class TestInstallEndToEnd : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_root;

private slots:
    void initTestCase()
    {
        // This process's settings are Glim's own: Glim started from here reads what the dialog committed.
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        // The file dialog of "Add from local" is Qt's own, so the test can answer it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(SettingsHelper::init(false, 0));
        testhttps::trustTestCa();
        m_root = m_dir.filePath("plugins");
        QVERIFY(QDir().mkpath(m_root));
        SettingsHelper::instance()->setIni("Plugins/install_dir", m_root);
        installtest::store()->sync();
    }

    void cleanup() { glim_settings_plugin::catalog::setCatalogSource({}); }

    void catalogInstallIsConfirmedAndResolved()
    {
        const QString zip = m_dir.filePath("catalog.zip");
        const QByteArray body = packageZip(zip, "acme.catalog", "cat");
        QVERIFY(!body.isEmpty());
        testhttps::HttpsServer server;
        server.set("/catalog-1.0.zip", Answer{Answer::Full, 200, body, 0, 0, {}});
        const QString digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        glim_settings_plugin::catalog::setCatalogSource(
            [doc = QByteArray(QJsonDocument(QJsonArray{QJsonArray{"Catalog-1.0", "cat", "A catalog viewer.",
                                                                  server.url("/catalog-1.0.zip"), digest,
                                                                  QString::number(body.size())}})
                                  .toJson())] { return doc; });

        Dialog d;
        SettingsWndPlugins* viewers = d.viewers();
        QVERIFY(viewers);
        viewers->form()->pushButton_tab_avail->click();
        QTRY_VERIFY(viewers->availablePanel() && viewers->availablePanel()->name() == "Catalog");
        viewers->availablePanel()->form()->toolButton_install->click();
        QVERIFY(viewers->isInstallBusy());
        QVERIFY(!d.button("pushButton_confirm")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!viewers->isInstallBusy(), 30000);
        // The prepared package went to the coordinator, which the confirm commits.
        QCOMPARE(d.dlg->extensionCoordinator()->candidates().size(), 1);
        const QString deployed = d.dlg->extensionCoordinator()->candidates().first().packagePath.directory;
        QVERIFY(QFileInfo(deployed + "/run.sh").isExecutable());
        QTRY_VERIFY(d.button("pushButton_confirm")->isEnabled());
        d.button("pushButton_confirm")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!d.frame, 10000);
        QCOMPARE(installtest::leftovers(), QStringList());
        QCOMPARE(installtest::candidateCount(), 0);
        installtest::store()->sync();

        const QString file = m_dir.filePath("files/sample.cat");
        QVERIFY(packagetest::writeFile(file, "sample"));
        const QString log = runGlim({file}, "elapsed: ProcessPreviewViewer");
        QVERIFY2(log.contains("final viewer: \"acme.catalog\""), qPrintable(log.right(3000)));
        QVERIFY(!log.contains("process preview failed"));
        QVERIFY(QFileInfo::exists(deployed + "/plugin.json"));
    }

    void addedFromLocalIsEditedResolvedAndDeleted()
    {
        const QString zip = m_dir.filePath("local.zip");
        QVERIFY(!packageZip(zip, "acme.local", "loc").isEmpty());
        const QString keep = m_root + "/keep.me";
        QVERIFY(packagetest::writeFile(keep + "/file.txt", "not a package of this dialog"));
        QString deployed;
        {
            Dialog d;
            SettingsWndPlugins* viewers = d.viewers();
            // "Add from local": the file dialog gets the package's path.
            QTimer::singleShot(0, [&zip] {
                auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                QVERIFY(fd);
                fd->selectFile(zip);
                QMetaObject::invokeMethod(fd, "accept");
            });
            viewers->form()->pushButton_add_local->click();
            QTRY_VERIFY_WITH_TIMEOUT(!viewers->isInstallBusy(), 30000);
            QTRY_COMPARE(d.dlg->extensionCoordinator()->candidates().size(), 1);
            deployed = d.dlg->extensionCoordinator()->candidates().first().packagePath.directory;
            // Its row is shown and selected; a format is typed into the editor and left there.
            QTRY_COMPARE(viewers->localPanel()->record().value("extension_id").toString(), QString("acme.local"));
            auto* formats = viewers->localPanel()->findChild<CapabilityTagEditor*>();
            QVERIFY(formats && formats->inputLine());
            QTest::keyClicks(formats->inputLine(), "qq");
            d.button("pushButton_confirm")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!d.frame, 10000);
        }
        installtest::store()->sync();
        const auto stored = [] {
            for (const ExtensionRegistryReference& r :
                 ExtensionReferenceStore(installtest::store(), 0).loadReferences())
                if (r.id == "acme.local")
                    return std::optional<ExtensionRegistryReference>(r);
            return std::optional<ExtensionRegistryReference>();
        };
        QVERIFY(stored());
        QCOMPARE(stored()->overrides.extensions.value_or(QStringList()), QStringList({"loc", "qq"}));

        // Glim previews a file of the typed format through the plug-in.
        const QString file = m_dir.filePath("files/sample.qq");
        QVERIFY(packagetest::writeFile(file, "sample"));
        const QString log = runGlim({file}, "elapsed: ProcessPreviewViewer");
        QVERIFY2(log.contains("final viewer: \"acme.local\""), qPrintable(log.right(3000)));
        QVERIFY(!log.contains("process preview failed"));

        // Deleted and confirmed: Glim's next start removes its folder and nothing else.
        const QStringList before = QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        {
            Dialog d;
            SettingsWndPlugins* viewers = d.viewers();
            viewers->selectPlugin("acme.local", QString());
            QTRY_COMPARE(viewers->localPanel()->record().value("extension_id").toString(), QString("acme.local"));
            viewers->localPanel()->findChild<QPushButton*>("pushButton_detail_del")->click();
            QVERIFY(d.dlg->extensionCoordinator()->draft().isPendingDeletion("acme.local"));
            // Okay waits while the removed plug-in's folder is checked off the interface thread.
            QTRY_VERIFY(d.button("pushButton_confirm")->isEnabled());
            d.button("pushButton_confirm")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!d.frame, 10000);
        }
        installtest::store()->sync();
        QVERIFY(!stored());
        QVERIFY(QFileInfo::exists(deployed));
        glimtest::TestProgram glim("Glim", {});
        glim.setEnv("QT_QPA_PLATFORM", "offscreen").setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        QVERIFY2(glimtest::waitUntil([&] { return !QFileInfo::exists(deployed); }, 60000),
                 qPrintable(glim.log().right(2000)));
        glim.stop();
        QStringList expected = before;
        expected.removeAll(QFileInfo(deployed).fileName());
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
        QVERIFY(QFileInfo::exists(keep + "/file.txt"));
    }

    // The Viewers page takes an installed package with the manifest the task's worker read from the prepared copy:
    // the copy is not read again on this thread (spoiled on disk just before it is offered, it is taken all the same).
    void installedPackageTakenWithItsManifest()
    {
        const QString zip = m_dir.filePath("kept.zip");
        QVERIFY(!packageZip(zip, "acme.kept", "kpt").isEmpty());
        const QStringList before = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        Dialog d;
        SettingsWndPlugins* viewers = d.viewers();
        QTimer::singleShot(0, [&zip] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(fd);
            fd->selectFile(zip);
            QMetaObject::invokeMethod(fd, "accept");
        });
        // The task's worker records its candidate through this thread; from then on its add stage is watched, and
        // the copy is spoiled when the worker's answer is reported.
        QString spoiled;
        bool seen = false; // a flag, not a pointer to the task: it may be done and gone before the wait looks
        const PackagePersistFn previous = setPackagePersistFn([&](QSettings& settings) -> QSettings::Status {
            PluginInstallerTask* task = viewers->installTasks() ? viewers->installTasks()->runningTask() : nullptr;
            if (task && !seen) {
                seen = true;
                connect(task, &PluginInstallerTask::sigProgress, this, [&](plugin_install::Stage stage, int percent) {
                    if (stage != plugin_install::Add || percent != 10)
                        return;
                    for (const QString& name : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                        if (!before.contains(name) && packagetest::writeFile(m_root + "/" + name + "/plugin.json", "{"))
                            spoiled = name;
                });
            }
            settings.sync();
            return settings.status();
        });
        viewers->form()->pushButton_add_local->click();
        QTRY_VERIFY_WITH_TIMEOUT(seen, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!viewers->isInstallBusy(), 30000);
        setPackagePersistFn(previous);
        QVERIFY(!spoiled.isEmpty());
        SettingsExtensionCoordinator* c = d.dlg->extensionCoordinator();
        QCOMPARE(c->candidates().size(), 1);
        QCOMPARE(QFileInfo(c->candidates().first().packagePath.directory).fileName(), spoiled);
        QCOMPARE(c->preparedManifest("acme.kept").value_or(ExtensionRecord()).name, QString("acme.kept viewer"));
        d.button("pushButton_close")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!d.frame, 10000);
        QCOMPARE(installtest::leftovers(), QStringList());
    }

    void closingMidDownloadLeavesNothing()
    {
        testhttps::HttpsServer server;
        server.set("/slow.zip", Answer{Answer::Full, 200, "never sent", 600000, 0, {}});
        glim_settings_plugin::catalog::setCatalogSource(
            [doc = QByteArray(
                 QJsonDocument(QJsonArray{QJsonArray{"Slow-1.0", "slw", "", server.url("/slow.zip"), QString(64, 'a')}})
                     .toJson())] { return doc; });
        const QStringList before = QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const int candidates = installtest::candidateCount();
        Dialog d;
        SettingsWndPlugins* viewers = d.viewers();
        viewers->form()->pushButton_tab_avail->click();
        QTRY_VERIFY(viewers->availablePanel() && viewers->availablePanel()->name() == "Slow");
        viewers->availablePanel()->form()->toolButton_install->click();
        QTRY_COMPARE_WITH_TIMEOUT(server.hits("/slow.zip"), 1, 20000);
        QCOMPARE(installtest::leftovers().size(), 1);
        // Cancel: the dialog stops the download, waits for it, then closes.
        d.button("pushButton_close")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!d.frame, 20000);
        QCOMPARE(installtest::leftovers(), QStringList());
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(installtest::candidateCount(), candidates);
    }
};

GLIM_TEST_CLASS(TestInstallEndToEnd)
#include "tst_installendtoend.moc"
