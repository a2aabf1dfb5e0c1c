#include "plugins/processbackend.h"

#include "platform/core/programnames.h"
#include "plugins/controlcommand.h"
#include "plugins/manifestrules.h"
#include "plugins/pluginslog.h"
#include "services/placeholders.h"
#include "utilities/ownedremoval.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <optional>

namespace {

bool isInternalCommandPlaceholder(const QString& command)
{
    return command == QLatin1String("${7z}") || command == QLatin1String("${glim_exe}") ||
           command == QLatin1String("${glimviewer_exe}");
}

enum class Ph { Input, Screenshot, Output, OutputDir, GlimDir, GlimExe, GlimViewerExe, SevenZip, Theme, Lang };

struct PhDef {
    Ph id;
    QLatin1String text;
    bool converted;
};

constexpr std::array<PhDef, 10> kTable{{
    {Ph::Input, QLatin1String("${input_file}"), true},
    {Ph::Screenshot, QLatin1String("${screenshot}"), true},
    {Ph::Output, QLatin1String("${output_file}"), true},
    {Ph::OutputDir, QLatin1String("${output_dir}"), true},
    {Ph::GlimDir, QLatin1String("${glim_dir}"), true},
    {Ph::GlimExe, QLatin1String("${glim_exe}"), true},
    {Ph::GlimViewerExe, QLatin1String("${glimviewer_exe}"), true},
    {Ph::SevenZip, QLatin1String("${7z}"), true},
    {Ph::Theme, QLatin1String("${theme}"), false},
    {Ph::Lang, QLatin1String("${lang}"), false},
}};

std::optional<QString> valueOf(Ph id, const BackendPlaceholderValues& v)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    switch (id) {
    case Ph::Input:
        return v.inputFile;
    case Ph::Screenshot:
        return v.screenshot.isEmpty() ? std::nullopt : std::optional<QString>(v.screenshot);
    case Ph::Output:
        return v.outputStem;
    case Ph::OutputDir:
        return v.outputDirectory;
    case Ph::GlimDir:
        return appDir;
    case Ph::GlimExe:
        return QCoreApplication::applicationFilePath();
    case Ph::GlimViewerExe:
        return QDir(appDir).filePath(QString::fromStdString(glim::platform::nativeFileName("GlimViewer.exe")));
    case Ph::SevenZip:
        return appDir + QStringLiteral("/plugins/") + QString::fromStdString(glim::platform::nativeFileName("7z.exe"));
    case Ph::Theme:
        return currentThemeName();
    case Ph::Lang:
        return currentLangCode();
    }
    return std::nullopt;
}

} // namespace

QStringList expandBackendPlaceholders(const QStringList& arguments, const BackendPlaceholderValues& values)
{
    bool backslash = false;
    for (const QString& a : arguments)
        backslash = backslash || a.compare(QLatin1String("${use_backslash}"), Qt::CaseInsensitive) == 0;
    QStringList out;
    out.reserve(arguments.size());
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("${use_backslash}") || arg == QLatin1String("${no_cache}"))
            continue;
        QString result;
        result.reserve(arg.size());
        const QStringView view(arg);
        qsizetype i = 0;
        while (i < view.size()) {
            bool matched = false;
            if (view[i] == QLatin1Char('$') && i + 1 < view.size() && view[i + 1] == QLatin1Char('{')) {
                for (const PhDef& def : kTable) {
                    const qsizetype len = def.text.size();
                    if (view.mid(i, len).compare(def.text, Qt::CaseInsensitive) != 0)
                        continue;
                    if (const std::optional<QString> v = valueOf(def.id, values))
                        result += (backslash && def.converted) ? QDir::toNativeSeparators(*v) : *v;
                    else
                        result += view.mid(i, len);
                    i += len;
                    matched = true;
                    break;
                }
            }
            if (!matched)
                result += view[i++];
        }
        out << result;
    }
    return out;
}

ProcessBackend::ProcessBackend(QObject* parent) : QObject(parent), m_runner(this)
{
    connect(&m_runner, &ProcessRunner::finished, this, &ProcessBackend::onRunnerFinished);
}

ProcessBackend::~ProcessBackend() = default;

QString ProcessBackend::outputNameFor(const QString& inputFile)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(inputFile.toLower().toUtf8(), QCryptographicHash::Md5).toHex());
}

void ProcessBackend::clearPending()
{
    m_noCache = false;
    m_outputDirectory.clear();
    m_ownedRoot.clear();
}

void ProcessBackend::refuse(const QUuid& id, const QString& error)
{
    BackendResult r;
    r.id = id;
    r.error = error;
    emit finished(r);
}

void ProcessBackend::execute(const ExtensionRecord& record, const BackendRequest& request)
{
    m_runner.cancelCurrent();
    clearPending();
    if (record.executionContract != ExecutionContract::CanonicalV1) {
        refuse(request.id, QStringLiteral("record '%1' uses legacy execution contract; canonical ProcessBackend "
                                          "execution is not applicable")
                               .arg(record.id));
        return;
    }
    if (!record.invocations.contains(request.capability)) {
        refuse(request.id, QStringLiteral("record '%1' has no invocation for the requested capability").arg(record.id));
        return;
    }
    if (!QDir(request.outputDirectory).exists()) {
        refuse(request.id, QStringLiteral("output directory does not exist: %1").arg(request.outputDirectory));
        return;
    }
    if (!checkRemovalTarget(request.outputDirectory, request.ownedRoot)) {
        refuse(request.id, QStringLiteral("output directory is outside its owned root: %1").arg(request.outputDirectory));
        return;
    }
    const ExtensionInvocation inv = record.invocations.value(request.capability);
    QString program = inv.command;
    QString resolveError;
    if (isInternalCommandPlaceholder(program))
        program = resolveInternalCommand(program, &resolveError);
    if (program.isEmpty()) {
        refuse(request.id, !resolveError.isEmpty()
                               ? resolveError
                               : QStringLiteral("record '%1' has an empty command for the requested capability")
                                     .arg(record.id));
        return;
    }
    QString stem;
    if (request.capability != ExtensionCapability::Control)
        stem = QDir(request.outputDirectory).absoluteFilePath(outputNameFor(request.inputFile));
    const QStringList expanded = expandBackendPlaceholders(
        inv.arguments, {request.inputFile, request.screenshotPath, stem, request.outputDirectory});
    QStringList args;
    if (!inv.entry.isEmpty())
        args << inv.entry;
    args << expanded;
    if (isBatchScript(program)) {
        if (hasUnsafeShellMetacharacter(program) || hasUnsafeShellMetacharacter(inv.entry)) {
            refuse(request.id, QStringLiteral("unsafe shell metacharacter in process command"));
            return;
        }
        for (const QString& a : std::as_const(args)) {
            if (hasUnsafeShellMetacharacter(a)) {
                refuse(request.id, QStringLiteral("unsafe shell metacharacter in process argument"));
                return;
            }
        }
    }
    QString workDir;
    const QString root = record.state.packageRoot;
    if (!root.isEmpty() && QFileInfo(root).isDir())
        workDir = QDir(root).absolutePath();

    m_noCache = inv.noCache;
    m_outputDirectory = request.outputDirectory;
    m_ownedRoot = request.ownedRoot;

    ProcessRunRequest run;
    run.id = request.id;
    run.program = program;
    run.arguments = args;
    run.workingDirectory = workDir;
    run.environment = record.environment;
    run.outputDirectory = request.outputDirectory;
    run.ownedRoot = request.ownedRoot;
    run.outputStem = stem;
    run.successExitCodes = inv.successExitCodes;
    run.timeoutMs = inv.timeoutMs;
    run.clearOutputDirectory = true;
    run.useCmdWrapper = true;
    qCDebug(lcPlugin) << "[ProcessBackend] start program:" << program << "argCount:" << args.size()
                      << "workDir:" << workDir;
    m_runner.start(run);
}

bool ProcessBackend::runRequest(const ProcessRunRequest& request)
{
    m_runner.cancelCurrent();
    clearPending();
    ProcessRunRequest copy = request;
    if (copy.id.isNull())
        copy.id = QUuid::createUuid();
    return m_runner.start(copy);
}

void ProcessBackend::cancel(const QUuid& id, bool keepOutput)
{
    if (!id.isNull() && id == m_runner.currentId())
        clearPending();
    m_runner.cancel(id, keepOutput);
}

void ProcessBackend::reset(bool keepOutput)
{
    clearPending();
    m_runner.cancelCurrent(keepOutput);
}

void ProcessBackend::onRunnerFinished(const ProcessRunResult& rr)
{
    BackendResult r;
    r.id = rr.id;
    r.exitCode = rr.exitCode;
    r.outputFile = rr.outputFile;
    r.standardOutput = rr.standardOutput;
    r.errorOutput = rr.errorOutput;
    r.timedOut = rr.timedOut;
    r.limitMs = rr.limitMs;
    r.error = rr.error;
    qCDebug(lcPlugin) << "[ProcessBackend] onRunnerFinished exitCode:" << r.exitCode << "error:" << r.error.left(256);
    const bool remove = !r.outputFile.isEmpty() && m_noCache;
    const QString dir = m_outputDirectory;
    const QString root = m_ownedRoot;
    clearPending();
    emit finished(r);
    if (remove && checkRemovalTarget(dir, root))
        removeOwnedFile(r.outputFile, dir);
}
