#include "services/taskscheduler.h"
#include "services/serviceslog.h"

#include "platform/core/locations.h"
#include "platform/core/win32error.h"
#include "platform/taskstore.h"

#include <QDebug>

#include <vector>

namespace {

using glim::platform::TaskStore;
namespace tasks = glim::platform::tasks;

QString hresultText(quint32 hr)
{
    return QStringLiteral("0x%1").arg(hr, 8, 16, QLatin1Char('0'));
}

} // namespace

QString currentUserName()
{
    const QString env = qEnvironmentVariable("USERNAME");
    if (!env.isEmpty())
        return env;
    const std::string login = glim::platform::loginName();
    if (!login.empty())
        return QString::fromLocal8Bit(login.c_str());
    return QStringLiteral("User");
}

QString sanitizeTaskNamePart(const QString& part)
{
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|");
    QString out = part;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || unsafe.contains(c))
            c = QLatin1Char('_');
    }
    return out;
}

QString startupTaskName()
{
    return QStringLiteral("GlimAutoStart_") + sanitizeTaskNamePart(currentUserName());
}

QString extractTaskExecutable(const QString& actionPath)
{
    QString text = actionPath.trimmed();
    const QLatin1String suffix(" --startup-task");
    if (text.endsWith(suffix, Qt::CaseInsensitive)) {
        text.chop(suffix.size());
        text = text.trimmed();
    }
    if (text.size() > 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text.trimmed();
}

bool taskSchedulerRegister(const QString& exePath, int runLevel)
{
    if (exePath.isEmpty()) {
        qCWarning(lcServices) << "taskSchedulerRegister: empty executable path";
        return false;
    }
    if (!exePath.contains(QLatin1Char('/')) && !exePath.contains(QLatin1Char('\\'))) {
        qCWarning(lcServices) << "taskSchedulerRegister: path is not absolute:" << exePath;
        return false;
    }
    const QString user = currentUserName();
    glim::platform::TaskDefinition def;
    def.author = QStringLiteral("Glim");
    def.description = QStringLiteral("Start Glim at user sign-in.");
    if (def.principalId.isEmpty())
        def.principalId = QStringLiteral("Author");
    def.userId = user;
    def.logonType = tasks::kLogonInteractiveToken;
    def.runLevel = runLevel == 1 ? tasks::kRunLevelHighest : tasks::kRunLevelLua;
    def.executionTimeLimit = QStringLiteral("PT0S");
    def.multipleInstances = tasks::kInstancesIgnoreNew;
    def.stopIfGoingOnBatteries = false;
    def.disallowStartIfOnBatteries = false;
    def.startWhenAvailable = true;
    def.enabled = true;

    glim::platform::TaskTrigger trigger;
    trigger.type = tasks::kTriggerLogon;
    trigger.userId = user;
    trigger.id = QStringLiteral("LogonTrigger");
    def.triggers << trigger;

    glim::platform::TaskAction action;
    action.type = tasks::kActionExec;
    action.path = exePath;
    const qsizetype sep = qMax(exePath.lastIndexOf(QLatin1Char('/')), exePath.lastIndexOf(QLatin1Char('\\')));
    if (sep > 0)
        action.workingDirectory = exePath.left(sep);
    action.arguments = QStringLiteral(" --startup-task");
    def.actions << action;

    const quint32 hr = TaskStore::registerTask(startupTaskName(), def);
    if (hr != 0) {
        qCWarning(lcServices) << "taskSchedulerRegister: RegisterTaskDefinition failed, hr =" << hresultText(hr);
        return false;
    }
    return true;
}

bool taskSchedulerRegisteredPath(QString& path)
{
    path.clear();
    glim::platform::RegisteredTask task;
    if (TaskStore::getTask(startupTaskName(), &task) != 0)
        return false;
    if (task.definition.actions.isEmpty())
        return false;
    const glim::platform::TaskAction& action = task.definition.actions.first();
    if (action.type != tasks::kActionExec || action.path.isEmpty())
        return false;
    path = extractTaskExecutable(action.path);
    return true;
}

bool taskSchedulerDeleteByName(const QString& taskName)
{
    if (taskName.isEmpty())
        return false;
    const quint32 hr = TaskStore::deleteTask(taskName);
    if (hr == 0 || hr == glim::platform::win32::hresultFromWin32(glim::platform::win32::kFileNotFound))
        return true;
    qCWarning(lcServices) << "taskSchedulerDeleteByName: DeleteTask failed, hr =" << hresultText(hr);
    return false;
}

bool deleteStartupTask()
{
    return taskSchedulerDeleteByName(startupTaskName());
}
