/*
 * Keeps scheduled tasks as JSON files, one per task, and carries out logon triggers through the
 * session's autostart entries. Registering writes the autostart entry and then the task file;
 * deleting takes the file away first and the entry after it. Both hold a mutex and then a lock
 * file while they change anything, whereas lookups take neither and rely on files being replaced
 * whole. Whatever is read back passes the same checks of size, name and content, and outcomes are
 * reported as Windows result codes.
 */
#include "platform/taskstore.h"
#include "platform/xdgautostart.h"
#include "platform/platformlog.h"

#include "platform/core/files.h"
#include "platform/core/locations.h"
#include "platform/core/win32error.h"
#include "platform/elevation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>

namespace glim::platform {

namespace {

// How long a writer waits for another process to let go of the lock file before it gives up with
// kLockViolation. The mutex is held meanwhile, so this process's other writers wait too.
constexpr int kLockWaitMs = 10000;
// A definition is a few hundred bytes; the scheduler takes at most 48 triggers and 32 actions.
constexpr qint64 kMaxTaskFileBytes = 256 * 1024;
constexpr qsizetype kMaxTriggers = 48;
constexpr qsizetype kMaxActions = 32;
const quint32 kNotFound = win32::hresultFromWin32(win32::kFileNotFound);
const quint32 kInvalidName = win32::hresultFromWin32(win32::kInvalidName);

// No program path, argument or folder can hold a NUL: an action with one is refused, and a file holding one is
// damaged.
bool validActions(const TaskDefinition& d)
{
    return std::none_of(d.actions.cbegin(), d.actions.cend(), [](const TaskAction& a) {
        return a.path.contains(QChar(0)) || a.arguments.contains(QChar(0)) || a.workingDirectory.contains(QChar(0));
    });
}

// Taken before the lock file by both writers, so threads of this process queue here and the lock
// file is left to settle matters between processes.
QMutex g_storeMutex;

// Takes off one leading backslash, the scheduler's root folder: "\Glim" becomes "Glim". A second
// one stays, and isValidTaskName then refuses the name.
QString stripRoot(const QString& name)
{
    return name.startsWith(QLatin1Char('\\')) ? name.mid(1) : name;
}

// The keys and the date format here are the ones fromJson looks up. A key changed on one side only
// would not fail there: most fields would quietly come back empty or at their default.
QJsonObject toJson(const QString& name, const QDateTime& at, const TaskDefinition& d)
{
    QJsonArray triggers;
    for (const TaskTrigger& t : d.triggers) {
        triggers.append(QJsonObject{{QStringLiteral("type"), t.type},
                                    {QStringLiteral("id"), t.id},
                                    {QStringLiteral("userId"), t.userId},
                                    {QStringLiteral("delay"), t.delay}});
    }
    QJsonArray actions;
    for (const TaskAction& a : d.actions) {
        actions.append(QJsonObject{{QStringLiteral("type"), a.type},
                                   {QStringLiteral("path"), a.path},
                                   {QStringLiteral("arguments"), a.arguments},
                                   {QStringLiteral("workingDirectory"), a.workingDirectory}});
    }
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("registered"), at.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("registrationInfo"),
         QJsonObject{{QStringLiteral("author"), d.author}, {QStringLiteral("description"), d.description}}},
        {QStringLiteral("principal"), QJsonObject{{QStringLiteral("id"), d.principalId},
                                                  {QStringLiteral("userId"), d.userId},
                                                  {QStringLiteral("logonType"), d.logonType},
                                                  {QStringLiteral("runLevel"), d.runLevel}}},
        {QStringLiteral("settings"),
         QJsonObject{{QStringLiteral("executionTimeLimit"), d.executionTimeLimit},
                     {QStringLiteral("multipleInstances"), d.multipleInstances},
                     {QStringLiteral("stopIfGoingOnBatteries"), d.stopIfGoingOnBatteries},
                     {QStringLiteral("disallowStartIfOnBatteries"), d.disallowStartIfOnBatteries},
                     {QStringLiteral("startWhenAvailable"), d.startWhenAvailable},
                     {QStringLiteral("enabled"), d.enabled}}},
        {QStringLiteral("triggers"), triggers},
        {QStringLiteral("actions"), actions},
    };
}

// Fills a local task and copies it out at the end, so a refused file leaves the caller's task as
// it was.
bool fromJson(const QJsonObject& o, RegisteredTask* task)
{
    // The name and the actions must be present with the right type. Missing triggers read as an
    // empty array and pass.
    if (!o.value(QStringLiteral("name")).isString() || !o.value(QStringLiteral("actions")).isArray() ||
        o.value(QStringLiteral("actions")).toArray().size() > kMaxActions ||
        o.value(QStringLiteral("triggers")).toArray().size() > kMaxTriggers)
        return false;
    RegisteredTask t;
    t.name = o.value(QStringLiteral("name")).toString();
    // A missing or malformed date gives an invalid QDateTime; the task is accepted all the same.
    t.registeredAt = QDateTime::fromString(o.value(QStringLiteral("registered")).toString(), Qt::ISODateWithMs);
    TaskDefinition& d = t.definition;
    const QJsonObject info = o.value(QStringLiteral("registrationInfo")).toObject();
    d.author = info.value(QStringLiteral("author")).toString();
    d.description = info.value(QStringLiteral("description")).toString();
    const QJsonObject p = o.value(QStringLiteral("principal")).toObject();
    d.principalId = p.value(QStringLiteral("id")).toString();
    d.userId = p.value(QStringLiteral("userId")).toString();
    // Here and in the settings below, the field's present value is passed as the fallback, so a
    // key that is absent or of the wrong type keeps TaskDefinition's own default instead of
    // becoming 0, false or empty.
    d.logonType = p.value(QStringLiteral("logonType")).toInt(d.logonType);
    d.runLevel = p.value(QStringLiteral("runLevel")).toInt(d.runLevel);
    const QJsonObject s = o.value(QStringLiteral("settings")).toObject();
    d.executionTimeLimit = s.value(QStringLiteral("executionTimeLimit")).toString(d.executionTimeLimit);
    d.multipleInstances = s.value(QStringLiteral("multipleInstances")).toInt(d.multipleInstances);
    d.stopIfGoingOnBatteries = s.value(QStringLiteral("stopIfGoingOnBatteries")).toBool(d.stopIfGoingOnBatteries);
    d.disallowStartIfOnBatteries =
        s.value(QStringLiteral("disallowStartIfOnBatteries")).toBool(d.disallowStartIfOnBatteries);
    d.startWhenAvailable = s.value(QStringLiteral("startWhenAvailable")).toBool(d.startWhenAvailable);
    d.enabled = s.value(QStringLiteral("enabled")).toBool(d.enabled);
    // An element that is no object reads as an empty one: it still counts, with type 0 and empty
    // strings.
    for (const QJsonValue& v : o.value(QStringLiteral("triggers")).toArray()) {
        const QJsonObject j = v.toObject();
        d.triggers << TaskTrigger{j.value(QStringLiteral("type")).toInt(), j.value(QStringLiteral("id")).toString(),
                                  j.value(QStringLiteral("userId")).toString(),
                                  j.value(QStringLiteral("delay")).toString()};
    }
    for (const QJsonValue& v : o.value(QStringLiteral("actions")).toArray()) {
        const QJsonObject j = v.toObject();
        d.actions << TaskAction{j.value(QStringLiteral("type")).toInt(), j.value(QStringLiteral("path")).toString(),
                                j.value(QStringLiteral("arguments")).toString(),
                                j.value(QStringLiteral("workingDirectory")).toString()};
    }
    if (!validActions(d))
        return false;
    *task = t;
    return true;
}

// The file of an existing task, matched case-insensitively; null when there is none.
QString findTaskFile(const QString& name)
{
    // The exact spelling is tried first: it spares listing the folder, and it wins when two files
    // differ only in case.
    const QString exact = TaskStore::folder() + QLatin1Char('/') + name + QStringLiteral(".json");
    if (QFile::exists(exact))
        return exact;
    // Otherwise the first file that matches without regard to case is taken, so "glim update"
    // finds "Glim Update.json".
    const QString wanted = name + QStringLiteral(".json");
    const QStringList files = QDir(TaskStore::folder()).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& f : files) {
        if (f.compare(wanted, Qt::CaseInsensitive) == 0)
            return TaskStore::folder() + QLatin1Char('/') + f;
    }
    return {};
}

// Only a regular file of bounded size is read: a FIFO or device put in the folder must not block or run on. The
// name it stores must be a valid task name and the one the file is named after.
bool readTaskFile(const QString& path, RegisteredTask* task)
{
    const OpenedFile file = openRegularFileForRead(QFile::encodeName(path).toStdString());
    if (file.handle < 0)
        return false;
    QByteArray bytes;
    if (file.size <= kMaxTaskFileBytes) {
        // Room for one byte over the limit, 262145 in all: a file that holds more than the size
        // reported at opening then shows itself by filling the extra byte, and is refused below.
        bytes.resize(kMaxTaskFileBytes + 1);
        qsizetype total = 0;
        while (total < bytes.size()) {
            const std::int64_t n = readFile(file.handle, bytes.data() + total, std::size_t(bytes.size() - total));
            // End of file and a read error both end the loop. An object cut short by an error has
            // no closing brace and fails to parse below.
            if (n <= 0)
                break;
            total += qsizetype(n);
        }
        bytes.truncate(total);
    }
    // Closed before the checks, so that none of the returns below has to do it.
    closeFile(file.handle);
    if (bytes.isEmpty() || bytes.size() > kMaxTaskFileBytes)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    RegisteredTask t;
    // isValidTaskName lets one leading backslash through, but names are stored without it, hence
    // the separate test. The comparison ignores case because findTaskFile does too. Only the last
    // suffix is dropped, so a task "a.b" matches its file "a.b.json".
    if (!doc.isObject() || !fromJson(doc.object(), &t) || !TaskStore::isValidTaskName(t.name) ||
        t.name.startsWith(QLatin1Char('\\')) ||
        t.name.compare(QFileInfo(path).completeBaseName(), Qt::CaseInsensitive) != 0)
        return false;
    *task = t;
    return true;
}

// The autostart entry of a task: one for an enabled task with a logon trigger and a program to run, none otherwise.
bool updateLogonEntry(const QString& name, const TaskDefinition& d)
{
    // One logon trigger among several is enough.
    const bool atLogon = std::any_of(d.triggers.cbegin(), d.triggers.cend(),
                                     [](const TaskTrigger& t) { return t.type == tasks::kTriggerLogon; });
    // An autostart entry starts one program, so only the first action counts.
    const TaskAction* action = d.actions.isEmpty() ? nullptr : &d.actions.first();
    // Removing is also what makes a change take effect: a task registered again as disabled, or
    // without its logon trigger, loses the entry it had.
    if (!d.enabled || !atLogon || !action || action->type != tasks::kActionExec || action->path.isEmpty())
        return removeAutostartEntry(logonTaskAutostartId(name)).done();
    QString program = action->path.trimmed();
    // The entry takes a bare program path, so one pair of enclosing quotes comes off. The size
    // test keeps a lone quote character, which both starts and ends with a quote, from passing as
    // a pair.
    if (program.size() > 1 && program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
        program = program.mid(1, program.size() - 2);
    // The arguments are one string in the task and a list in the entry: --tray "a b" is split into
    // --tray and a b.
    return writeAutostartEntry(logonTaskAutostartId(name), QStringLiteral("Glim"), program,
                               QProcess::splitCommand(action->arguments), action->workingDirectory)
        .done();
}

// Creates the folder when needed. The reason for a failure goes to the log only; registerTask
// reports it as access denied.
bool ensureFolder()
{
    std::string err;
    if (!ensurePrivateDir(TaskStore::folder().toStdString(), &err)) {
        qCWarning(lcTasks) << "[tasks]" << QString::fromStdString(err);
        return false;
    }
    return true;
}

} // namespace

QString TaskStore::folder()
{
    return QString::fromStdString(emulationRoot()) + QStringLiteral("/tasks");
}

// The name becomes a file name in the store's folder, so separators, "." and ".." are refused and
// it can't point elsewhere. One leading backslash is allowed: "\Glim" passes, "Glim\Update" does
// not. The limit of 200 counts UTF-16 units after that backslash is gone.
bool TaskStore::isValidTaskName(const QString& rawName)
{
    const QString name = stripRoot(rawName);
    if (name.isEmpty() || name.size() > 200 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

// Creates the task or replaces the one of that name. The name, the actions and the run level are
// checked before any lock is taken or anything written.
quint32 TaskStore::registerTask(const QString& rawName, const TaskDefinition& definition)
{
    if (!isValidTaskName(rawName))
        return kInvalidName;
    if (!validActions(definition))
        return win32::hresultFromWin32(win32::kInvalidParameter);
    const QString name = stripRoot(rawName);
    // This looks at the new definition; the stored one is checked further down, so that an
    // unelevated process can't replace a highest-level task by registering it at a lower level.
    if (definition.runLevel == tasks::kRunLevelHighest && !isElevated())
        return win32::kEAccessDenied;
    QMutexLocker guard(&g_storeMutex);
    if (!ensureFolder())
        return win32::kEAccessDenied;
    // The lock file lives in the folder, so ensureFolder has to come first. Its name doesn't end
    // in .json, which keeps it out of the task listings. Returning releases it, and then the
    // mutex.
    QLockFile lock(folder() + QStringLiteral("/.store.lock"));
    if (!lock.tryLock(kLockWaitMs))
        return win32::hresultFromWin32(win32::kLockViolation);

    // Looked up under the lock, so that two writers can't each create a file for the same name in
    // different case.
    QString path = findTaskFile(name);
    QString storedName = name;
    if (!path.isEmpty()) {
        RegisteredTask old;
        if (readTaskFile(path, &old)) {
            if (old.definition.runLevel == tasks::kRunLevelHighest && !isElevated())
                return win32::kEAccessDenied;
            // The stored spelling is kept: registering "glim update" over "Glim Update" rewrites
            // the same file with the old name, and the entry's id, made from that name, stays the
            // same too.
            storedName = old.name;
        }
    } else {
        path = folder() + QLatin1Char('/') + name + QStringLiteral(".json");
    }
    // A task that runs at logon is carried out by the session's autostart: its entry comes first, so a task is
    // never stored that nothing would start.
    const QString entryId = logonTaskAutostartId(storedName);
    // Asked before updateLogonEntry, which may create or remove the very entry in question.
    const bool hadEntry = !autostartEntryProgram(entryId).isEmpty();
    if (!updateLogonEntry(storedName, definition)) {
        qCWarning(lcTasks) << "[tasks] cannot write the autostart entry of" << storedName;
        return win32::hresultFromWin32(win32::kWriteFault);
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader sees the
    // old task or the new one whole. commit also fails after a failed write, which is why the
    // result of write isn't looked at.
    QSaveFile f(path);
    bool written = f.open(QIODevice::WriteOnly);
    if (written) {
        f.write(QJsonDocument(toJson(storedName, QDateTime::currentDateTimeUtc(), definition)).toJson());
        written = f.commit();
    }
    if (!written) {
        qCWarning(lcTasks) << "[tasks] cannot write" << path << f.errorString();
        // With no task file behind it, an entry made by this call would start a program at each
        // logon. One that was there earlier is not removed.
        if (!hadEntry)
            removeAutostartEntry(entryId);
        return win32::hresultFromWin32(win32::kWriteFault);
    }
    return win32::kSuccess;
}

// Tells three failures apart: a name that can't be a task's, no file for it, and a file that is
// there but can't be read as a task. Only success touches the task passed in, which may be null
// when just the result matters.
quint32 TaskStore::getTask(const QString& rawName, RegisteredTask* task)
{
    if (!isValidTaskName(rawName))
        return kInvalidName;
    const QString path = findTaskFile(stripRoot(rawName));
    if (path.isEmpty())
        return kNotFound;
    RegisteredTask t;
    if (!readTaskFile(path, &t)) {
        qCWarning(lcTasks) << "[tasks] unreadable task file" << path;
        return win32::hresultFromWin32(win32::kInvalidData);
    }
    if (task)
        *task = t;
    return win32::kSuccess;
}

quint32 TaskStore::deleteTask(const QString& rawName)
{
    if (!isValidTaskName(rawName))
        return kInvalidName;
    QMutexLocker guard(&g_storeMutex);
    const QString path = findTaskFile(stripRoot(rawName));
    // Answered before the lock file is touched: the folder that would hold it may not exist yet.
    if (path.isEmpty())
        return kNotFound;
    QLockFile lock(folder() + QStringLiteral("/.store.lock"));
    if (!lock.tryLock(kLockWaitMs))
        return win32::hresultFromWin32(win32::kLockViolation);
    // The level comes from the stored task, since the caller gives only a name.
    RegisteredTask old;
    if (readTaskFile(path, &old) && old.definition.runLevel == tasks::kRunLevelHighest && !isElevated())
        return win32::kEAccessDenied;
    // When the file is gone although removing it failed, something else deleted it in the
    // meantime, and the task counts as not found.
    if (!QFile::remove(path))
        return QFile::exists(path) ? win32::kEAccessDenied : kNotFound;
    // The id is made from the stored spelling, as in registerTask. old.name is empty when the file
    // couldn't be read, and the name asked for stands in. The task file is already gone here, so a
    // failure is logged and the deletion still succeeds.
    if (!removeAutostartEntry(logonTaskAutostartId(old.name.isEmpty() ? stripRoot(rawName) : old.name)).done())
        qCWarning(lcTasks) << "[tasks] the autostart entry of" << rawName << "is left behind";
    return win32::kSuccess;
}

// Lists the names stored in the files, not the file names. Files that readTaskFile refuses are
// left out without a message, so one damaged file doesn't spoil the list.
QStringList TaskStore::taskNames()
{
    QStringList names;
    const QDir dir(folder());
    for (const QString& f : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        RegisteredTask t;
        if (readTaskFile(dir.filePath(f), &t))
            names << t.name;
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace glim::platform
