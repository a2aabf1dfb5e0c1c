// glimhelper's system commands: the screen list, elevation, the logon task.
#include "platform/taskstore.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

// Every check starts glimhelper as a separate process and judges it by exit code and output. The
// registration tests also read the task store from this process, so a task counts only if the
// helper really stored it.
class HelperCommandsTest : public QObject {
    Q_OBJECT

    static QString glim() { return glimtest::binDir() + QStringLiteral("/Glim"); }
    // The suffix has to equal the USERNAME that env() sets. The lookups in the tests and the
    // removal in init() reach the helper's task only while the two agree.
    static QString taskName() { return QStringLiteral("GlimAutoStart_tester"); }
    static QProcessEnvironment env(bool elevated)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("USERNAME", "tester");
        if (elevated)
            e.insert("GLIM_EMU_ELEVATED", "1");
        return e;
    }

private slots:
    // A task left by the previous row, removed without the elevation its run level may need.
    void init() { QFile::remove(glim::platform::TaskStore::folder() + QLatin1Char('/') + taskName() + ".json"); }

    void screenList()
    {
        // The offscreen platform lets Qt start without a display server, so this test also runs in
        // a session that has no screen.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        const glimtest::ProgramRun run = glimtest::runCaptured(QStringLiteral("glimhelper"), {"0", "5"}, e);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // One record per screen: a name that may be empty, two unsigned integers, two numbers that
        // may be negative and one that may not, closed by a semicolon. "A,0,0,1.5,-2,1;" plus a
        // newline matches. The outer + demands at least one screen, so an empty list fails.
        static const QRegularExpression line(
            QStringLiteral("^([^,;]*,\\d+,\\d+,[-0-9.e+]+,[-0-9.e+]+,[0-9.e+]+;)+\n$"));
        QVERIFY2(line.match(QString::fromUtf8(run.out)).hasMatch(), run.out.constData());
    }

    // Registration: the run level by the flag, only with elevation for the highest one, and only for Glim itself.
    void registerTask_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("runLevel"); // -1: no task afterwards
        QTest::newRow("normal level") << QStringList{"0", "8", "0", glim()} << false << 0 << 0;
        QTest::newRow("flag 2 is normal") << QStringList{"0", "8", "2", glim()} << false << 0 << 0;
        QTest::newRow("highest, elevated") << QStringList{"0", "8", "1", glim()} << true << 0 << 1;
        // The same arguments as the row before without elevation: the refusal gives 7 and must
        // leave no task behind.
        QTest::newRow("highest, not elevated") << QStringList{"0", "8", "1", glim()} << false << 7 << -1;
        // This row and the next run elevated, so that 3 can only come from the arguments. An empty
        // path gets the same code as an absent one.
        QTest::newRow("too few arguments") << QStringList{"0", "8", "1"} << true << 3 << -1;
        QTest::newRow("empty path") << QStringList{"0", "8", "1", ""} << true << 3 << -1;
        // Elevated as well, so that 7 stems from the program's path and not from the run level.
        // The next row shows that the file name alone isn't enough, even for the normal level.
        QTest::newRow("other program") << QStringList{"0", "8", "1", "/bin/sh"} << true << 7 << -1;
        QTest::newRow("Glim of another folder") << QStringList{"0", "8", "0", "/tmp/Glim"} << true << 7 << -1;
    }
    void registerTask()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, elevated);
        QFETCH(int, exitCode);
        QFETCH(int, runLevel);
        const glimtest::ProgramRun run = glimtest::runCaptured(QStringLiteral("glimhelper"), args, env(elevated));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        glim::platform::RegisteredTask task;
        const quint32 found = glim::platform::TaskStore::getTask(taskName(), &task);
        // The exit code alone doesn't prove a refusal. Since init() removed any earlier task, a
        // successful lookup here would mean that this run registered one.
        if (runLevel < 0) {
            QVERIFY(found != 0);
            return;
        }
        QCOMPARE(found, 0u);
        QCOMPARE(task.definition.runLevel, runLevel);
        QCOMPARE(task.definition.actions.size(), 1);
        QCOMPARE(task.definition.actions.first().path, glim());
        // No row passes --startup-task, so the helper itself has to add it to the registered
        // action.
        QVERIFY(task.definition.actions.first().arguments.contains("--startup-task"));
        QCOMPARE(task.definition.triggers.size(), 1);
    }

    void deleteTask()
    {
        // Flag 1 with elevation stores a task of the highest run level, which the refusal below
        // depends on.
        QCOMPARE(glimtest::runCaptured("glimhelper", {"0", "8", "1", glim()}, env(true)).exitCode, 0);
        // Deleting a task with the highest run level needs elevation.
        QCOMPARE(glimtest::runCaptured("glimhelper", {"0", "9", "1", glim()}, env(false)).exitCode, 9);
        // After the refusal with code 9 the task must still be there. Only then does the failed
        // lookup after the elevated call prove a deletion.
        glim::platform::RegisteredTask task;
        QCOMPARE(glim::platform::TaskStore::getTask(taskName(), &task), 0u);
        QCOMPARE(glimtest::runCaptured("glimhelper", {"0", "9", "1", glim()}, env(true)).exitCode, 0);
        QVERIFY(glim::platform::TaskStore::getTask(taskName(), &task) != 0);
        // Absent counts as deleted.
        QCOMPARE(glimtest::runCaptured("glimhelper", {"0", "9"}, env(false)).exitCode, 0);
    }

    // A declined elevation prompt: exit code 0, the reason in the diagnostics, no Glim started.
    void declinedElevation()
    {
        QProcessEnvironment e = env(false);
        e.insert("GLIM_EMU_ELEVATION", "decline");
        const glimtest::ProgramRun run = glimtest::runCaptured(QStringLiteral("glimhelper"), {"0", "6"}, e);
        QVERIFY(run.finished);
        // The exit code is 0 despite the refusal, so the diagnostics checked next are what
        // identifies it.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains("admin request failed:"), run.err.constData());
    }
};

GLIM_TEST_CLASS(HelperCommandsTest)
#include "tst_helpercommands.moc"
