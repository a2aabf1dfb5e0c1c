/*
 * Registers, reads, replaces and deletes scheduled tasks through TaskStore, checking the returned
 * codes as well as the files in its folder. A definition goes through registerTask() into one JSON
 * file per task and comes back through getTask(), while taskNames() lists what can be read. Some
 * tests plant files of their own in the folder to see them refused. Elevation is an environment
 * variable that tests switch within the process. init() empties the folder and clears that
 * variable, so no test depends on the order they run in.
 */
#include "platform/core/win32error.h"
#include "platform/taskstore.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

using namespace glim::platform;

namespace {

// A filled-in definition for the tests. The time limit and the battery settings differ from the
// defaults, so a field lost on the way to the file and back comes out with its default and fails
// the comparison.
TaskDefinition logonTask(const QString& path, int runLevel)
{
    TaskDefinition d;
    d.author = "Glim";
    d.description = "Start Glim at user sign-in.";
    d.principalId = "Author";
    d.userId = "dom\\user";
    d.logonType = tasks::kLogonInteractiveToken;
    d.runLevel = runLevel;
    // A duration of zero, which the Task Scheduler takes as no time limit; a new definition has
    // PT72H.
    d.executionTimeLimit = "PT0S";
    d.stopIfGoingOnBatteries = false;
    d.disallowStartIfOnBatteries = false;
    d.startWhenAvailable = true;
    d.triggers << TaskTrigger{tasks::kTriggerLogon, "LogonTrigger", "dom\\user", ""};
    // The blank before the argument is deliberate: roundTrip() checks that it is kept and not
    // trimmed.
    d.actions << TaskAction{tasks::kActionExec, path, " --startup-task", "/opt/glim"};
    return d;
}

// The store answers with HRESULTs, which wrap a Win32 code: file not found, 2, becomes 0x80070002.
// Comparing with the bare Win32 code would fail.
const quint32 kNotFound = win32::hresultFromWin32(win32::kFileNotFound);
const quint32 kBadName = win32::hresultFromWin32(win32::kInvalidName);

} // namespace

class TstTaskStore : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Removes the folder itself, not just its files. registerTask() makes it again when
        // needed; a test that writes files first has to create it.
        QDir(TaskStore::folder()).removeRecursively();
        qunsetenv("GLIM_EMU_ELEVATED");
    }
    // A failing check returns from its test early, possibly with the variable still set, so it is
    // cleared here as well.
    void cleanup() { qunsetenv("GLIM_EMU_ELEVATED"); }

    void roundTrip()
    {
        const TaskDefinition d = logonTask("/opt/glim/Glim", tasks::kRunLevelLua);
        QCOMPARE(TaskStore::registerTask("GlimAutoStart_user", d), win32::kSuccess);
        QVERIFY(QFile::exists(TaskStore::folder() + "/GlimAutoStart_user.json"));

        RegisteredTask t;
        // Lookup ignores case, while the name that comes back is the spelling first registered.
        QCOMPARE(TaskStore::getTask("glimautostart_USER", &t), win32::kSuccess);
        QCOMPARE(t.name, QStringLiteral("GlimAutoStart_user"));
        // Allows a minute either way between registering and this check.
        QVERIFY(qAbs(t.registeredAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        const TaskDefinition& r = t.definition;
        QCOMPARE(r.author, d.author);
        QCOMPARE(r.description, d.description);
        QCOMPARE(r.principalId, d.principalId);
        QCOMPARE(r.userId, d.userId);
        QCOMPARE(r.logonType, d.logonType);
        QCOMPARE(r.runLevel, d.runLevel);
        QCOMPARE(r.executionTimeLimit, d.executionTimeLimit);
        // logonTask() leaves this field alone, so the default has to survive the round trip too;
        // the same goes for enabled.
        QCOMPARE(r.multipleInstances, d.multipleInstances);
        QCOMPARE(r.stopIfGoingOnBatteries, false);
        QCOMPARE(r.disallowStartIfOnBatteries, false);
        QCOMPARE(r.startWhenAvailable, true);
        QCOMPARE(r.enabled, true);
        QCOMPARE(r.triggers.size(), 1);
        QCOMPARE(r.triggers[0].type, tasks::kTriggerLogon);
        QCOMPARE(r.triggers[0].id, QStringLiteral("LogonTrigger"));
        QCOMPARE(r.triggers[0].userId, QStringLiteral("dom\\user"));
        QCOMPARE(r.actions.size(), 1);
        QCOMPARE(r.actions[0].path, QStringLiteral("/opt/glim/Glim"));
        QCOMPARE(r.actions[0].arguments, QStringLiteral(" --startup-task"));
        QCOMPARE(r.actions[0].workingDirectory, QStringLiteral("/opt/glim"));

        // Create-or-update replaces it under its first spelling; no second file appears.
        QCOMPARE(TaskStore::registerTask("\\GLIMAUTOSTART_USER", logonTask("/other/Glim", 0)), win32::kSuccess);
        QCOMPARE(TaskStore::taskNames(), QStringList{"GlimAutoStart_user"});
        QCOMPARE(TaskStore::getTask("GlimAutoStart_user", &t), win32::kSuccess);
        QCOMPARE(t.definition.actions[0].path, QStringLiteral("/other/Glim"));

        QCOMPARE(TaskStore::deleteTask("glimautostart_user"), win32::kSuccess);
        QCOMPARE(TaskStore::getTask("GlimAutoStart_user", &t), kNotFound);
        // Deleting a task that is already gone is an error, not a silent success.
        QCOMPARE(TaskStore::deleteTask("GlimAutoStart_user"), kNotFound);
        QVERIFY(TaskStore::taskNames().isEmpty());
    }

    void defaultsOfANewDefinition()
    {
        // A definition without triggers or actions is accepted; what is read back are the
        // defaults.
        QCOMPARE(TaskStore::registerTask("plain", TaskDefinition()), win32::kSuccess);
        RegisteredTask t;
        QCOMPARE(TaskStore::getTask("plain", &t), win32::kSuccess);
        QCOMPARE(t.definition.executionTimeLimit, QStringLiteral("PT72H"));
        QCOMPARE(t.definition.multipleInstances, tasks::kInstancesIgnoreNew);
        QCOMPARE(t.definition.stopIfGoingOnBatteries, true);
        QCOMPARE(t.definition.runLevel, tasks::kRunLevelLua);
        QVERIFY(t.definition.actions.isEmpty());
    }

    void taskNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "GlimAutoStart_user" << true;
        QTest::newRow("root folder prefix") << "\\GlimAutoStart_user" << true;
        QTest::newRow("blank and unicode") << QString::fromUtf8("Glim Start ü") << true;
        QTest::newRow("empty") << "" << false;
        // Once the root prefix is taken off, nothing is left for a name.
        QTest::newRow("root only") << "\\" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("climbs") << "../../escape" << false;
        // One leading backslash is allowed, but the second would mean a sub folder, which the
        // store does not have.
        QTest::newRow("sub folder") << "\\Folder\\Task" << false;
        QTest::newRow("domain user") << "GlimAutoStart_dom\\user" << false;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("star") << "a*" << false;
        QTest::newRow("control") << QStringLiteral("a\nb") << false;
        // With ".json" this makes 206 bytes, which a Linux file system would usually still take,
        // so the refusal is the store's own limit.
        QTest::newRow("too long") << QString(201, QLatin1Char('x')) << false;
    }
    void taskNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(TaskStore::isValidTaskName(name), valid);
        const quint32 rc = TaskStore::registerTask(name, logonTask("/x/Glim", 0));
        QCOMPARE(rc, valid ? win32::kSuccess : kBadName);
        if (!valid) {
            // The name is judged before any lookup: the code is "bad name", not "not found",
            // although no such task exists.
            QCOMPARE(TaskStore::getTask(name, nullptr), kBadName);
            QCOMPARE(TaskStore::deleteTask(name), kBadName);
        }
        // Whatever the name, nothing lands outside the store.
        const QStringList files = QDir(TaskStore::folder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        QCOMPARE(files.size(), valid ? 1 : 0);
        QVERIFY(!QFile::exists(TaskStore::folder() + "/../escape.json"));
    }

    void highestRunLevelNeedsElevation()
    {
        // The refusal comes before anything is written, as the empty list below shows.
        QCOMPARE(TaskStore::registerTask("t", logonTask("/x/Glim", tasks::kRunLevelHighest)), win32::kEAccessDenied);
        QVERIFY(TaskStore::taskNames().isEmpty());
        // Takes effect on the next call, so the store must look at the variable each time and not
        // keep an earlier answer.
        qputenv("GLIM_EMU_ELEVATED", "1");
        QCOMPARE(TaskStore::registerTask("t", logonTask("/x/Glim", tasks::kRunLevelHighest)), win32::kSuccess);
        qunsetenv("GLIM_EMU_ELEVATED");
        // An elevated task can be read but not replaced or removed without elevation.
        RegisteredTask t;
        QCOMPARE(TaskStore::getTask("t", &t), win32::kSuccess);
        QCOMPARE(t.definition.runLevel, tasks::kRunLevelHighest);
        // The new definition asks for the low run level, so it is the level of the stored task
        // that counts here. Otherwise an ordinary process could replace an elevated task by asking
        // for less.
        QCOMPARE(TaskStore::registerTask("t", logonTask("/x/Glim", 0)), win32::kEAccessDenied);
        QCOMPARE(TaskStore::deleteTask("t"), win32::kEAccessDenied);
        qputenv("GLIM_EMU_ELEVATED", "1");
        QCOMPARE(TaskStore::deleteTask("t"), win32::kSuccess);
    }

    // An action naming what no program path, argument or folder can hold is refused, and nothing is stored.
    void actionWithANulIsRefused_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("path") << 0;
        QTest::newRow("arguments") << 1;
        QTest::newRow("folder") << 2;
    }
    void actionWithANulIsRefused()
    {
        QFETCH(int, field);
        TaskDefinition d = logonTask("/opt/glim/Glim", tasks::kRunLevelLua);
        // A reference into d, so the insert below changes the very definition that is registered.
        QString& value = field == 0   ? d.actions[0].path
                         : field == 1 ? d.actions[0].arguments
                                      : d.actions[0].workingDirectory;
        // A QString can hold a NUL, but a C string ends there: "/opt/glim/Glim" would be cut to
        // "/o" when handed to the system.
        value.insert(2, QChar(0));
        QCOMPARE(TaskStore::registerTask("GlimAutoStart_user", d), win32::hresultFromWin32(win32::kInvalidParameter));
        QVERIFY(TaskStore::taskNames().isEmpty());
    }

    void unreadableFilesAreSkipped()
    {
        // Registering this one first also creates the folder that the bad file is written into.
        QCOMPARE(TaskStore::registerTask("good", TaskDefinition()), win32::kSuccess);
        QFile bad(TaskStore::folder() + "/bad.json");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("{ not json");
        bad.close();
        QCOMPARE(TaskStore::taskNames(), QStringList{"good"});
        // The listing passes over the broken file, but asking for it by name says that its data is
        // invalid, not that it is missing.
        QCOMPARE(TaskStore::getTask("bad", nullptr), win32::hresultFromWin32(win32::kInvalidData));
    }

    // Files in the folder that the store did not write are refused without blocking or reading without end: a FIFO,
    // a file far larger than a definition, one storing another (or no valid) name, one with more triggers or actions
    // than the scheduler takes.
    void foreignFilesAreRefused()
    {
        // init() has removed the folder and nothing is registered here before the files are
        // written.
        QVERIFY(QDir().mkpath(TaskStore::folder()));
        const auto write = [](const QString& name, const QByteArray& data) {
            QFile f(TaskStore::folder() + QLatin1Char('/') + name + QStringLiteral(".json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        };
        // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain
        // open would hang the test.
        QCOMPARE(mkfifo(QFile::encodeName(TaskStore::folder() + "/fifo.json").constData(), 0600), 0);
        // Valid JSON with the right name, so its size of over 300 KiB is the one reason to refuse
        // it.
        write("huge", "{\"name\": \"huge\", \"actions\": [], \"x\": \"" + QByteArray(300 * 1024, 'x') + "\"}");
        // In the raw string the two backslashes are a JSON escape for one, so the stored name is
        // "..\escape", which is not a valid task name.
        write("renamed", R"({"name": "..\\escape", "actions": []})");
        // "good" is a valid name, but it is not the name of the file it stands in.
        write("other", R"({"name": "good", "actions": []})");
        QJsonArray triggers;
        // 49 triggers are one more than the 48 the Task Scheduler allows for a task.
        for (int i = 0; i < 49; ++i)
            triggers.append(QJsonObject{{"type", tasks::kTriggerLogon}});
        write("triggers",
              QJsonDocument(QJsonObject{{"name", "triggers"}, {"actions", QJsonArray()}, {"triggers", triggers}})
                  .toJson());
        // No program path can hold a NUL.
        write("nul", R"({"name": "nul", "actions": [{"type": 0, "path": "/x/Gl\u0000im"}]})");
        // The stored name may differ from the file's in case, and the list shows the stored
        // spelling. Fields left out, such as the triggers, do not make the file invalid.
        write("fine", R"({"name": "Fine", "actions": [{"type": 0, "path": "/x/Glim"}]})");
        QCOMPARE(TaskStore::taskNames(), QStringList{"Fine"});
        for (const char* name : {"fifo", "huge", "renamed", "other", "triggers", "nul"})
            QCOMPARE(TaskStore::getTask(QLatin1String(name), nullptr), win32::hresultFromWin32(win32::kInvalidData));
        RegisteredTask t;
        QCOMPARE(TaskStore::getTask("fine", &t), win32::kSuccess);
        QCOMPARE(t.definition.actions.size(), 1);
    }
};

GLIM_TEST_CLASS(TstTaskStore)
#include "tst_taskstore.moc"
