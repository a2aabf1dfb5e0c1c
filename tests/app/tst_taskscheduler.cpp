/*
 * Checks the autostart task from its name to its removal. Tables cover two text helpers, one
 * cleaning a user name for use in a task name, the other getting the program out of a command
 * line. The rest registers tasks under startupTaskName() and reads them back from TaskStore, where
 * getTask() returns 0 on success. USERNAME and GLIM_EMU_ELEVATED steer the results, so they are
 * unset again afterwards.
 */
#include "services/taskscheduler.h"
#include "platform/taskstore.h"
#include "support/testsupport.h"

#include <QTest>

class TstTaskScheduler : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("USERNAME"); }

    void sanitize_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "alice"
                               << "alice";
        // Each forbidden character becomes one underscore, so the length stays the same. Different
        // names can therefore end up equal: a:b and a\b both give a_b.
        QTest::newRow("domain and colon") << "DOM\\bob:x"
                                          << "DOM_bob_x";
        QTest::newRow("all nine") << "\\/:*?\"<>|"
                                  << "_________";
        QTest::newRow("control") << QString("a\tb\x01") << "a_b_";
        QTest::newRow("unicode kept") << "jürgen ü"
                                      << "jürgen ü";
    }
    void sanitize()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(sanitizeTaskNamePart(in), out);
    }

    void extract_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "/opt/glim/Glim"
                               << "/opt/glim/Glim";
        QTest::newRow("quoted with option any case") << "  \"/opt/my glim/Glim\" --STARTUP-task "
                                                     << "/opt/my glim/Glim";
        // The option is cut only when a blank sets it off; here it counts as part of the file
        // name.
        QTest::newRow("option without blank kept") << "/opt/Glim--startup-task"
                                                   << "/opt/Glim--startup-task";
        QTest::newRow("single quote char") << "\""
                                           << "\"";
    }
    void extract()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(extractTaskExecutable(in), out);
    }

    void registerReadDelete()
    {
        qputenv("USERNAME", "DOM\\carol");
        // Only the task's name is cleaned; the definition below keeps the user as DOM\carol.
        QCOMPARE(startupTaskName(), QString("GlimAutoStart_DOM_carol"));
        QVERIFY(!taskSchedulerRegister("", 0));
        // A bare name without a folder part is refused, while bin\glim.exe and /Glim further down
        // are accepted.
        QVERIFY(!taskSchedulerRegister("glim", 0));
        QVERIFY(taskSchedulerRegister("/opt/my apps/Glim", 2));

        glim::platform::RegisteredTask task;
        QCOMPARE(glim::platform::TaskStore::getTask(startupTaskName(), &task), 0u);
        const auto& d = task.definition;
        QCOMPARE(d.runLevel, glim::platform::tasks::kRunLevelLua);
        QCOMPARE(d.userId, QString("DOM\\carol"));
        QCOMPARE(d.author, QString("Glim"));
        // A zero ISO 8601 duration, which the Task Scheduler takes as no time limit.
        QCOMPARE(d.executionTimeLimit, QString("PT0S"));
        QVERIFY(d.startWhenAvailable && !d.stopIfGoingOnBatteries && !d.disallowStartIfOnBatteries);
        QCOMPARE(d.triggers.size(), 1);
        QCOMPARE(d.triggers[0].id, QString("LogonTrigger"));
        QCOMPARE(d.triggers[0].userId, QString("DOM\\carol"));
        QCOMPARE(d.actions.size(), 1);
        QCOMPARE(d.actions[0].path, QString("/opt/my apps/Glim"));
        QCOMPARE(d.actions[0].arguments, QString(" --startup-task"));
        QCOMPARE(d.actions[0].workingDirectory, QString("/opt/my apps"));

        QString path = "stale";
        QVERIFY(taskSchedulerRegisteredPath(path));
        QCOMPARE(path, QString("/opt/my apps/Glim"));

        // Registering under the same name again replaces the task, so one delete is enough at the
        // end.
        QVERIFY(taskSchedulerRegister("bin\\glim.exe", 0));
        QCOMPARE(glim::platform::TaskStore::getTask(startupTaskName(), &task), 0u);
        QCOMPARE(task.definition.actions[0].workingDirectory, QString("bin"));
        // The working directory is the text before the last slash or backslash; here nothing
        // stands before it, so the field is empty.
        QVERIFY(taskSchedulerRegister("/Glim", 0));
        QCOMPARE(glim::platform::TaskStore::getTask(startupTaskName(), &task), 0u);
        QVERIFY(task.definition.actions[0].workingDirectory.isEmpty());

        QVERIFY(deleteStartupTask());
        // A failed lookup also clears path, which still held the earlier result.
        QVERIFY(!taskSchedulerRegisteredPath(path));
        QVERIFY(path.isEmpty());
        QVERIFY(deleteStartupTask()); // missing counts as deleted
        QVERIFY(!taskSchedulerDeleteByName(QString()));
    }

    void highestNeedsElevation()
    {
        // Unset first, as the variable could come from outside; the two registrations then differ
        // in it alone.
        qunsetenv("GLIM_EMU_ELEVATED");
        QVERIFY(!taskSchedulerRegister("/opt/glim/Glim", 1));
        qputenv("GLIM_EMU_ELEVATED", "1");
        QVERIFY(taskSchedulerRegister("/opt/glim/Glim", 1));
        glim::platform::RegisteredTask task;
        QCOMPARE(glim::platform::TaskStore::getTask(startupTaskName(), &task), 0u);
        QCOMPARE(task.definition.runLevel, glim::platform::tasks::kRunLevelHighest);
        QVERIFY(deleteStartupTask());
        qunsetenv("GLIM_EMU_ELEVATED");
    }
};

GLIM_TEST_CLASS(TstTaskScheduler)
#include "tst_taskscheduler.moc"
