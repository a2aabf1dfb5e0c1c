// Across real processes: a settings commit killed in the middle of its journalled write leaves the journal; a
// later commit is refused while it stands; the next start of Glim recovers it, and then a commit goes through.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "plugins/pluginpackagestore.h"

#include <QSettings>
#include <QTest>

namespace {

QString runProbe(const QProcessEnvironment& env, const QStringList& args, int* exitCode = nullptr,
                 bool* normal = nullptr)
{
    glimtest::TestProgram probe("extensioncommitprobe", args);
    probe.setEnvironment(env).setOutput(glimtest::TestProgram::Output::CaptureStdout);
    if (!probe.start() || !probe.waitForExit(60000))
        return QStringLiteral("<did not run>");
    if (exitCode)
        *exitCode = probe.exitCode();
    if (normal)
        *normal = probe.exitedNormally();
    return QString::fromUtf8(probe.output()).trimmed();
}

} // namespace

class TestExtensionRecovery : public QObject {
    Q_OBJECT
private slots:
    void killedCommitRecoveredAtNextStart()
    {
        glimtest::TestProgram seed("extensioncommitprobe", {"seed"});
        seed.withOwnFolders().setOutput(glimtest::TestProgram::Output::CaptureStdout);
        QVERIFY(seed.start());
        QVERIFY(seed.waitForExit(60000));
        const QProcessEnvironment env = seed.process().processEnvironment();
        const QString ini = QString::fromUtf8(seed.output()).trimmed().section("store ", 1);
        QVERIFY2(QFileInfo(ini).isFile(), qPrintable(ini));
        QCOMPARE(runProbe(env, {"state"}), QString("journal=0 user.control.a=1 user.control.b=1"));

        // Killed right after the journal with the new values was flushed: the journal stays.
        bool normal = true;
        runProbe(env, {"commit", "user.control.a", "1"}, nullptr, &normal);
        QVERIFY(!normal);
        QCOMPARE(runProbe(env, {"state"}).section(' ', 0, 0), QString("journal=1"));

        // While it stands, a commit is refused and writes nothing.
        int exitCode = 0;
        QCOMPARE(runProbe(env, {"commit", "user.control.b", "0"}, &exitCode),
                 "commit 0 " + PluginPackageStore::kBlockedMessage);
        QCOMPARE(exitCode, 1);
        QCOMPARE(runProbe(env, {"state"}).section(' ', 0, 0), QString("journal=1"));

        // The next start of Glim recovers it: the killed commit's values stand, the journal is gone.
        {
            glimtest::TestProgram glim("Glim", {});
            glim.setEnvironment(env)
                .setEnv("QT_QPA_PLATFORM", "offscreen")
                .setOutput(glimtest::TestProgram::Output::Discard);
            QVERIFY(glim.start());
            QVERIFY(glimtest::waitUntil(
                [&ini] { return !QSettings(ini, QSettings::IniFormat).contains(PluginPackageStore::kTransactionKey); },
                60000));
            glim.stop();
        }
        QCOMPARE(runProbe(env, {"state"}), QString("journal=0 user.control.a=0 user.control.b=1"));
        QCOMPARE(runProbe(env, {"commit", "user.control.b", "0"}, &exitCode), QString("commit 1"));
        QCOMPARE(exitCode, 0);
        QCOMPARE(runProbe(env, {"state"}), QString("journal=0 user.control.a=0 user.control.b=0"));
    }
};

GLIM_TEST_CLASS(TestExtensionRecovery)
#include "tst_extensionrecovery.moc"
