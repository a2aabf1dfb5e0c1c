#pragma once
// The emulated Task Scheduler: one JSON file E/tasks/<task name>.json per registered task of the root folder, holding
// the definition as the scheduler keeps it (registration info, principal, settings, triggers, actions). Results are
// HRESULTs like the scheduler's: 0 on success, 0x80070002 for a missing task, 0x8007007B for a name that is not a
// valid task name, 0x80070005 when a task with the highest run level is changed by a process that is not elevated.
// Task names are matched case-insensitively and stored as first registered.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace glim::platform {

// The scheduler's enumeration values that matter here.
namespace tasks {
constexpr int kTriggerLogon = 9;          // TASK_TRIGGER_LOGON
constexpr int kActionExec = 0;            // TASK_ACTION_EXEC
constexpr int kLogonInteractiveToken = 3; // TASK_LOGON_INTERACTIVE_TOKEN
constexpr int kRunLevelLua = 0;           // TASK_RUNLEVEL_LUA
constexpr int kRunLevelHighest = 1;       // TASK_RUNLEVEL_HIGHEST
constexpr int kInstancesIgnoreNew = 2;    // TASK_INSTANCES_IGNORE_NEW
} // namespace tasks

struct TaskTrigger {
    int type = tasks::kTriggerLogon;
    QString id;
    QString userId;
    QString delay; // ISO 8601 duration; empty for none
};

struct TaskAction {
    int type = tasks::kActionExec;
    QString path;
    QString arguments;
    QString workingDirectory;
};

// A new definition carries the scheduler's defaults.
struct TaskDefinition {
    QString author;
    QString description;
    QString principalId;
    QString userId;
    int logonType = 0;
    int runLevel = tasks::kRunLevelLua;
    QString executionTimeLimit = QStringLiteral("PT72H");
    int multipleInstances = tasks::kInstancesIgnoreNew;
    bool stopIfGoingOnBatteries = true;
    bool disallowStartIfOnBatteries = true;
    bool startWhenAvailable = false;
    bool enabled = true;
    QList<TaskTrigger> triggers;
    QList<TaskAction> actions;
};

struct RegisteredTask {
    QString name;           // as stored
    QDateTime registeredAt; // UTC
    TaskDefinition definition;
};

class TaskStore {
public:
    // E/tasks.
    static QString folder();
    // A task name of the root folder: not empty, not "." or "..", none of \ / : * ? " < > | or control characters,
    // at most 200 characters. One leading backslash (the root folder) is allowed and ignored.
    static bool isValidTaskName(const QString& name);

    // Creates or replaces the task (TASK_CREATE_OR_UPDATE).
    static quint32 registerTask(const QString& name, const TaskDefinition& definition);
    static quint32 getTask(const QString& name, RegisteredTask* task);
    static quint32 deleteTask(const QString& name);
    // The stored names, ordered case-insensitively; files that are not valid tasks are skipped.
    static QStringList taskNames();
};

} // namespace glim::platform
