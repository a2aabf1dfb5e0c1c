#include "plugins/controlcommand.h"

#include "services/placeholders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

ControlCommandResult commandFailure(const QString& text)
{
    ControlCommandResult r;
    if (!text.isEmpty())
        r.errors << text;
    return r;
}

ControlLaunchResult launchFailure(const QString& text)
{
    ControlLaunchResult r;
    if (!text.isEmpty())
        r.errors << text;
    return r;
}

} // namespace

QString trimCommandQuotes(const QString& command)
{
    QString t = command.trimmed();
    if (t.size() > 1 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    return t;
}

bool isBatchScript(const QString& program)
{
    const QString s = QFileInfo(program).suffix().toLower();
    return s == QLatin1String("cmd") || s == QLatin1String("bat");
}

bool isExistingExecutable(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isAbsolute() || !fi.exists() || !fi.isFile())
        return false;
    static const QStringList kSuffixes{QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),
                                       QStringLiteral("cmd")};
    // Programs here carry no suffix; the executable bit stands for it.
    return kSuffixes.contains(fi.suffix().toLower()) || fi.isExecutable();
}

QString resolveEntryPath(const QString& entry, const ExtensionRecord& record)
{
    if (QDir::isAbsolutePath(entry) || record.state.packageRoot.isEmpty())
        return entry;
    return QDir(record.state.packageRoot).filePath(entry);
}

QString resolveInternalCommand(const QString& command, QString* error)
{
    const QString built = programPlaceholderPath(command);
    if (built.isEmpty()) {
        if (error)
            *error = QStringLiteral("unrecognized internal command placeholder: %1").arg(command);
        return {};
    }
    if (!isExistingExecutable(built)) {
        if (error)
            *error = QStringLiteral("resolved command is not an existing executable: %1").arg(built);
        return {};
    }
    const QString canonical = QFileInfo(built).canonicalFilePath();
    return canonical.isEmpty() ? built : canonical;
}

ControlLaunchResult buildControlCommand(const QString& command, const ExtensionRecord& record)
{
    ControlLaunchResult r;
    if (isProgramPlaceholder(command)) {
        QString error;
        const QString path = resolveInternalCommand(command, &error);
        if (path.isEmpty())
            return launchFailure(error);
        r.ok = true;
        r.launch.program = path;
        return r;
    }
    const QString path =
        record.executionContract == ExecutionContract::CanonicalV1 ? resolveEntryPath(command, record) : command;
    if (path.endsWith(QLatin1String(".ps1"), Qt::CaseInsensitive)) {
        const QFileInfo script(path);
        if (!script.isFile())
            return launchFailure(QStringLiteral("PowerShell script does not exist or is not a file: %1").arg(path));
        QString shell = QStandardPaths::findExecutable(QStringLiteral("powershell.exe"));
        if (shell.isEmpty())
            shell = QStandardPaths::findExecutable(QStringLiteral("pwsh"));
        if (shell.isEmpty())
            shell = QStringLiteral("powershell.exe");
        r.launch.program = shell;
        r.launch.arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                              QStringLiteral("Bypass"), QStringLiteral("-File"),
                              QDir::toNativeSeparators(script.absoluteFilePath())};
    } else {
        r.launch.program = path;
    }
    r.ok = true;
    return r;
}

QString controlWorkingDirectory(const ExtensionRecord& record, const QString& inputFile)
{
    if (record.executionContract == ExecutionContract::CanonicalV1 && !record.state.packageRoot.isEmpty() &&
        QFileInfo(record.state.packageRoot).isDir())
        return record.state.packageRoot;
    if (inputFile.isEmpty())
        return {};
    const QFileInfo fi(inputFile);
    if (fi.isDir())
        return fi.absoluteFilePath();
    return fi.dir().absolutePath();
}

ControlCommandResult prepareControlCommand(const ExtensionRecord& record, const QString& inputFile,
                                           const QString& screenshotPath)
{
    const auto it = record.invocations.constFind(ExtensionCapability::Control);
    if (it == record.invocations.constEnd())
        return commandFailure(QStringLiteral("record '%1' has no control invocation").arg(record.id));
    const ExtensionInvocation& inv = *it;
    const QString command = trimCommandQuotes(inv.command);
    if (command.isEmpty())
        return commandFailure(QStringLiteral("control command is empty"));
    const ControlLaunchResult launch = buildControlCommand(command, record);
    if (!launch.ok)
        return commandFailure(launch.errors.value(0));

    ControlCommandResult r;
    r.command.program = launch.launch.program;
    r.command.arguments = launch.launch.arguments;
    QStringList further;
    if (!inv.entry.isEmpty())
        further << resolveEntryPath(inv.entry, record);
    further += inv.arguments;
    // Each template element stays one argument, whatever the file name it receives holds.
    further = expandPlaceholders(further, inputFile, screenshotPath, 0);
    further.removeIf([](const QString& a) {
        return a.compare(placeholderText(Placeholder::UseBackslash), Qt::CaseInsensitive) == 0;
    });
    r.command.arguments += further;

    if (record.executionContract == ExecutionContract::CanonicalV1 && isBatchScript(r.command.program)) {
        if (hasUnsafeShellMetacharacter(r.command.program))
            return commandFailure(QStringLiteral("unsafe shell metacharacter in process command"));
        for (const QString& a : std::as_const(r.command.arguments))
            if (hasUnsafeShellMetacharacter(a))
                return commandFailure(QStringLiteral("unsafe shell metacharacter in process argument"));
    }
    r.command.workingDirectory = controlWorkingDirectory(record, inputFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(record.environment);
    r.command.environment = env;
    r.ok = true;
    return r;
}
