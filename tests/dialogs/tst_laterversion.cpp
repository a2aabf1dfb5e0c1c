// A program of a later release than 4.8.0 (this test program's version is 4.9.0): a plug-in that asks for it is
// installed from an archive and prepared from its manifest; one that asks for more is refused, naming the running
// version.
#include "installtestkit.h"
#include "plugins/packagetestkit.h"
#include "plugins/ziptestkit.h"
#include "support/testsupport.h"

#include "services/buildinfo.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray manifestAsking(const QString& id, const QString& minimum)
{
    QJsonObject m = QJsonDocument::fromJson(packagetest::manifest(id, id)).object();
    m.insert("appMinVersion", minimum);
    return QJsonDocument(m).toJson();
}

} // namespace

class TestLaterVersion : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_root;

private slots:
    void initTestCase()
    {
        QCOMPARE(glim_core::buildinfo::version(), QString("4.9.0"));
        QVERIFY(SettingsHelper::init(false, 0));
        m_root = m_dir.filePath("plugins");
        QVERIFY(QDir().mkpath(m_root));
    }

    void gates_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("passes");
        QTest::newRow("the running version") << "4.9.0" << true;
        QTest::newRow("an older one") << "4.8.1" << true;
        QTest::newRow("a newer one") << "4.9.1" << false;
    }
    void gates()
    {
        QFETCH(QString, minimum);
        QFETCH(bool, passes);
        const QString id = "acme.v" + QString(minimum).remove('.');

        // The installer's add stage.
        const QString archive = m_dir.filePath(id + ".zip");
        QVERIFY(ziptest::makeZip(archive, {{"plugin.json", manifestAsking(id, minimum)}, {"bin/tool", "#!/bin/sh\n"}}));
        installtest::Run run;
        PluginInstallerTask task({id, "zip", archive, QString(), 0}, m_root);
        run.watch(&task);
        task.start();
        QTRY_VERIFY_WITH_TIMEOUT(!run.terminal.isEmpty(), 30000);
        QVERIFY2(run.terminal == (passes ? "finished" : "error"), qPrintable(run.log()));
        QCOMPARE(run.has(QString("Extension requires Glim %1 or later (current: 4.9.0)").arg(minimum)), !passes);

        // A manifest prepared for the pages: refused for its version, else it goes on to the next check (there is no
        // extension service here).
        const QString folder = m_dir.filePath("src-" + id);
        QVERIFY(packagetest::writeFile(folder + "/plugin.json", manifestAsking(id, minimum)));
        QVERIFY(packagetest::writeFile(folder + "/bin/tool", "#!/bin/sh\n"));
        QFile::setPermissions(folder + "/bin/tool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const SettingsPluginImportOutcome outcome = SettingsPluginImportHelper::prepareImport(
            folder + "/plugin.json", std::nullopt, nullptr, m_root, QString(), [] { return false; });
        QCOMPARE(outcome.status, passes ? SettingsPluginImportStatus::ServiceUnavailable
                                        : SettingsPluginImportStatus::AppVersionTooOld);
    }
};

GLIM_TEST_CLASS(TestLaterVersion)
#include "tst_laterversion.moc"
