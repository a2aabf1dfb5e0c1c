// Fuzz target of the emulated task store: any bytes as the file of the task "GlimAutoStart_user". Every listed name
// is a valid task name that can be read back; a task read holds no more triggers and actions than the scheduler
// takes, and registered again it reads back the same.
#include "platform/taskstore.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace glim::platform;

namespace {

// Order counts: triggers and actions are compared by index, so the same entries in another order
// are a difference. The task's name is not part of a definition; the caller compares it.
bool same(const TaskDefinition& a, const TaskDefinition& b)
{
    // The list sizes are compared here too, so the loops below can index both lists by the size of
    // `a`: 2 triggers against 3 return false before any element is read.
    if (a.author != b.author || a.description != b.description || a.principalId != b.principalId ||
        a.userId != b.userId || a.logonType != b.logonType || a.runLevel != b.runLevel ||
        a.executionTimeLimit != b.executionTimeLimit || a.multipleInstances != b.multipleInstances ||
        a.stopIfGoingOnBatteries != b.stopIfGoingOnBatteries ||
        a.disallowStartIfOnBatteries != b.disallowStartIfOnBatteries || a.startWhenAvailable != b.startWhenAvailable ||
        a.enabled != b.enabled || a.triggers.size() != b.triggers.size() || a.actions.size() != b.actions.size())
        return false;
    for (qsizetype i = 0; i < a.triggers.size(); ++i) {
        const TaskTrigger& x = a.triggers[i];
        const TaskTrigger& y = b.triggers[i];
        if (x.type != y.type || x.id != y.id || x.userId != y.userId || x.delay != y.delay)
            return false;
    }
    for (qsizetype i = 0; i < a.actions.size(); ++i) {
        const TaskAction& x = a.actions[i];
        const TaskAction& y = b.actions[i];
        if (x.type != y.type || x.path != y.path || x.arguments != y.arguments ||
            x.workingDirectory != y.workingDirectory)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One directory serves the whole process, as the environment variable naming it is set only
    // once, on the first input.
    static QTemporaryDir dir;
    static const bool ready = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        qputenv("GLIM_EMU_ROOT", QFile::encodeName(dir.path()));
        qputenv("GLIM_EMU_ELEVATED", "1");
        return QDir().mkpath(TaskStore::folder());
    }();
    if (!ready)
        return 0;
    // An input whose task can't be read returns early and leaves its file behind. Without this,
    // the next input's result could depend on it.
    QDir(TaskStore::folder()).removeRecursively();
    QDir().mkpath(TaskStore::folder());
    QFile file(TaskStore::folder() + QStringLiteral("/GlimAutoStart_user.json"));
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    // Closing flushes the buffered bytes; the store opens the file by path and could otherwise see
    // it cut short.
    file.close();

    for (const QString& name : TaskStore::taskNames()) {
        RegisteredTask t;
        // A listed name must be readable, while the direct read below may fail: that is just a
        // rejected input.
        if (!TaskStore::isValidTaskName(name) || TaskStore::getTask(name, &t) != 0)
            std::abort();
    }
    RegisteredTask task;
    // The case differs from the file's name, so the checks below are reached only if the lookup
    // ignores case.
    if (TaskStore::getTask(QStringLiteral("glimautostart_USER"), &task) != 0)
        return 0;
    if (task.definition.triggers.size() > 48 || task.definition.actions.size() > 32 ||
        task.name.compare(QLatin1String("GlimAutoStart_user"), Qt::CaseInsensitive) != 0)
        std::abort();
    RegisteredTask again;
    // Evaluated left to right: the task is registered before it is read back. The name must now
    // match exactly, case included.
    if (TaskStore::registerTask(task.name, task.definition) != 0 || TaskStore::getTask(task.name, &again) != 0 ||
        again.name != task.name || !same(again.definition, task.definition))
        std::abort();
    // A second entry left by registering, say under another spelling, would still be listed here.
    if (TaskStore::deleteTask(task.name) != 0 || !TaskStore::taskNames().isEmpty())
        std::abort();
    return 0;
}
