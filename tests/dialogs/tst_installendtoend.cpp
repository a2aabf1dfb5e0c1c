// Across real processes: the installation tasks page, driven here over a real settings folder, installs a catalog
// entry from a local HTTPS server; the prepared package is confirmed as the settings commit does (registry reference
// written, candidate closed, in one journalled transaction); a real Glim started on that folder then keeps the package
// in its deployed folder through its start-up passes. Closing the page mid-download leaves nothing behind.
#include "installtestkit.h"
#include "plugins/packagetestkit.h"
#include "plugins/ziptestkit.h"
#include "support/httpsserver.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/install/settingswndpluginsinstallui.h"
#include "settingsdialog/viewers/settingswndplugins.h"

#include "plugins/extensionreferencestore.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testhttps::Answer;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the dialog's commit does with an accepted package.
bool confirm(const glim_plugin::PreparedPackage& package, QString* error)
{
    QSettings* settings = installtest::store();
    PluginPackageStore store(settings);
    ExtensionReferenceStore references(settings, 0);
    const auto merged = ExtensionReferenceStore::mergeReferences(references.rawItems(), {package.reference}, {}, error);
    if (!merged)
        return false;
    QList<PackageCandidate> candidates = store.readCandidates();
    candidates.removeIf([&](const PackageCandidate& c) { return c.path == package.packagePath; });
    const QString registryKey = QStringLiteral("Plugins/registry");
    const PackageTransactionResult r = store.applyTransaction(
        store.captureSnapshot({registryKey, PluginPackageStore::kCandidatesKey}),
        {{registryKey, PluginPackageStore::presentEntry(*merged)},
         {PluginPackageStore::kCandidatesKey,
          PluginPackageStore::presentEntry(PluginPackageStore::candidatesToVariant(candidates))}});
    if (error)
        *error = r.message;
    return r.outcome == PackageTransactionOutcome::Committed;
}

} // namespace

class TestInstallEndToEnd : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        testhttps::trustTestCa();
        m_root = m_dir.filePath("plugins");
        QVERIFY(QDir().mkpath(m_root));
        SettingsHelper::instance()->setIni("Plugins/install_dir", m_root);
        installtest::store()->sync();
    }

    void catalogInstallIsResolvedByGlim()
    {
        const QString zip = m_dir.filePath("catalog.zip");
        QVERIFY(ziptest::makeZip(
            zip, {{"plugin.json", packagetest::manifest("acme.catalog", "Catalog")}, {"bin/tool", "#!/bin/sh\n"}}));
        const QByteArray body = readAll(zip);
        testhttps::HttpsServer server;
        server.set("/catalog-1.0.zip", Answer{Answer::Full, 200, body, 0, 0, {}});
        const QString digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();

        // The Viewers page of the dialog takes the catalog request and keeps the prepared package for the commit.
        SettingsWndPlugins viewers;
        QSignalSpy active(&viewers, &SettingsWndPlugins::sigTaskActiveChanged);
        QSignalSpy failed(&viewers, &SettingsWndPlugins::sigShowInfoText);
        QVERIFY(viewers.installCatalogEntry({"Catalog", "zip", server.url("/catalog-1.0.zip"), digest, body.size()}));
        QVERIFY(viewers.isInstallBusy());
        QVERIFY(!viewers.installCatalogEntry({"Other", "zip", server.url("/other.zip"), digest, 0})); // one at a time
        QTRY_VERIFY_WITH_TIMEOUT(!viewers.isInstallBusy(), 30000);
        QVERIFY2(failed.isEmpty(), qPrintable(viewers.installTasks()->form()->textBrowser->toPlainText()));
        QCOMPARE(active.last().first().toBool(), false);
        QCOMPARE(viewers.preparedPackages().size(), 1);
        const std::optional<glim_plugin::PreparedPackage> accepted = viewers.preparedPackages().first();
        const QString deployed = accepted->packagePath.directory;
        QVERIFY(QFileInfo(deployed + "/bin/tool").isExecutable());
        QString error;
        QVERIFY2(confirm(*accepted, &error), qPrintable(error));
        QCOMPARE(installtest::leftovers(), QStringList());

        // An unconfirmed package beside it shows that Glim ran its passes on this folder: that one goes.
        const QString orphan = m_root + "/orphan";
        packagetest::makePackage(orphan, "acme.orphan");
        PackageCandidate c;
        c.sessionId = QUuid::createUuid();
        c.path = {m_root, orphan};
        c.stage = CandidateStage::Complete;
        QVERIFY(PluginPackageStore(installtest::store()).addCandidate(c));

        // Glim's own settings file: this program's, under Glim's name.
        installtest::store()->sync();
        const QFileInfo mine(installtest::store()->fileName());
        const QString glimIni = mine.dir().absolutePath().section('/', 0, -2) + "/Glim/" + mine.fileName();
        QVERIFY(QDir().mkpath(QFileInfo(glimIni).absolutePath()));
        QFile::remove(glimIni);
        QVERIFY(QFile::copy(mine.absoluteFilePath(), glimIni));

        glimtest::TestProgram glim("Glim", {});
        glim.setEnv("QT_QPA_PLATFORM", "offscreen").setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        QVERIFY2(glimtest::waitUntil([&] { return glim.log().contains("init CL done"); }, 60000),
                 qPrintable(glim.log().right(2000)));
        QVERIFY2(glimtest::waitUntil([&] { return !QFileInfo::exists(orphan); }, 60000),
                 qPrintable(glim.log().right(2000)));
        glim.stop();
        const QString log = glim.log();
        QVERIFY2(!log.contains("acme.catalog") || !log.contains("extension registry error"), qPrintable(log));
        // Its start-up passes (journal recovery, orphaned candidates, the cleaner) kept the committed package.
        QVERIFY(QFileInfo::exists(deployed + "/plugin.json"));
        QSettings glimSettings(glimIni, QSettings::IniFormat);
        QCOMPARE(PluginPackageStore(&glimSettings).readCandidates().size(), 0);
        const QList<ExtensionRegistryReference> refs = ExtensionReferenceStore(&glimSettings, 0).loadReferences();
        QCOMPARE(refs.size(), 1);
        QCOMPARE(refs.first().id, QString("acme.catalog"));
        QCOMPARE(QFileInfo(refs.first().packageRoot).canonicalFilePath(), QFileInfo(deployed).canonicalFilePath());
    }

    void closingMidDownloadLeavesNothing()
    {
        testhttps::HttpsServer server;
        server.set("/slow.zip", Answer{Answer::Full, 200, "never sent", 600000, 0, {}});
        const QStringList before = QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const int candidates = installtest::candidateCount();
        auto viewers = std::make_unique<SettingsWndPlugins>();
        QVERIFY(viewers->installCatalogEntry({"Slow", "zip", server.url("/slow.zip"), QString(64, 'a'), 0}));
        QTRY_COMPARE_WITH_TIMEOUT(server.hits("/slow.zip"), 1, 20000);
        QCOMPARE(installtest::leftovers().size(), 1);
        viewers->cancelInstallTasks(); // what closing the dialog does
        QVERIFY(!viewers->isInstallBusy());
        viewers.reset();
        QCOMPARE(installtest::leftovers(), QStringList());
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(installtest::candidateCount(), candidates);
    }
};

GLIM_TEST_CLASS(TestInstallEndToEnd)
#include "tst_installendtoend.moc"
