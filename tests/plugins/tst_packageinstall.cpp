// End to end: one process installs a plug-in ZIP it was given (list, unpack, prepare, commit); a second is killed
// after preparing, before its commit; a third in the middle of its commit; a real Glim start then recovers the
// journal (the third's package stays), cancels the orphaned candidate and its cleaner removes the folder.
#include "packagetestkit.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "ziptestkit.h"

#include <QTemporaryDir>
#include <QTest>

class TestPackageInstall : public QObject {
    Q_OBJECT
private slots:
    void interruptedInstallIsUndoneAtStart()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        QVERIFY(QDir().mkpath(root));
        const QByteArray tool = "#!/bin/sh\n";
        QVERIFY(
            ziptest::makeZip(dir.filePath("one.zip"),
                             {{"One/plugin.json", packagetest::manifest("acme.one", "One")}, {"One/bin/tool", tool}}));
        QVERIFY(ziptest::makeZip(dir.filePath("two.zip"),
                                 {{"plugin.json", packagetest::manifest("acme.two", "Two")}, {"bin/tool", tool}}));
        QVERIFY(ziptest::makeZip(dir.filePath("three.zip"),
                                 {{"plugin.json", packagetest::manifest("acme.three", "Three")}, {"bin/tool", tool}}));

        glimtest::TestProgram first("packageprobe",
                                    {"install", "-", dir.filePath("one.zip"), dir.filePath("stage1"), root, "0"});
        first.withOwnFolders();
        QVERIFY(first.start());
        QVERIFY(first.waitForExit(60000));
        QVERIFY2(first.exitCode() == 0, first.output().constData());
        const QProcessEnvironment env = first.process().processEnvironment();
        const QString installed = QString::fromUtf8(first.output()).section("prepared ", 1).section('\n', 0, 0);
        QVERIFY(QFileInfo(installed + "/bin/tool").isExecutable());

        // Prepared, then killed before its commit: an orphaned candidate.
        glimtest::TestProgram orphaned("packageprobe",
                                       {"install", "-", dir.filePath("three.zip"), dir.filePath("stage3"), root, "-1"});
        orphaned.setEnvironment(env);
        QVERIFY(orphaned.start());
        QVERIFY(orphaned.waitForExit(60000));
        QVERIFY(!orphaned.exitedNormally());
        const QString orphan = QString::fromUtf8(orphaned.output()).section("prepared ", 1).section('\n', 0, 0);
        QVERIFY(QFileInfo::exists(orphan + "/plugin.json"));

        // Killed mid-commit: the journal with the new values stays for the next start.
        glimtest::TestProgram second("packageprobe",
                                     {"install", "-", dir.filePath("two.zip"), dir.filePath("stage2"), root, "1"});
        second.setEnvironment(env);
        QVERIFY(second.start());
        QVERIFY(second.waitForExit(60000));
        QVERIFY(!second.exitedNormally());
        const QString committed = QString::fromUtf8(second.output()).section("prepared ", 1).section('\n', 0, 0);
        glimtest::TestProgram pending("packageprobe", {"state", "-"});
        pending.setEnvironment(env).setOutput(glimtest::TestProgram::Output::CaptureStdout);
        QVERIFY(pending.start());
        QVERIFY(pending.waitForExit());
        QCOMPARE(QString::fromUtf8(pending.output()).trimmed(),
                 QString("registry=1 candidates=1 deletions=0 journal=1"));

        glimtest::TestProgram glim("Glim", {});
        glim.setEnvironment(env)
            .setEnv("QT_QPA_PLATFORM", "offscreen")
            .setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(orphan), 60000);
        glim.stop();
        QVERIFY(QFileInfo::exists(installed + "/plugin.json"));
        QVERIFY(QFileInfo::exists(committed + "/plugin.json"));

        glimtest::TestProgram state("packageprobe", {"state", "-"});
        state.setEnvironment(env).setOutput(glimtest::TestProgram::Output::CaptureStdout);
        QVERIFY(state.start());
        QVERIFY(state.waitForExit());
        QCOMPARE(QString::fromUtf8(state.output()).trimmed(), QString("registry=1 candidates=0 deletions=0 journal=0"));
    }
};

GLIM_TEST_CLASS(TestPackageInstall)
#include "tst_packageinstall.moc"
