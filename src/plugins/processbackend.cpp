/*
 * Turns a plug-in record and a request into one run of its ProcessRunner and translates the
 * result. execute() drops the run in progress, checks the request, builds the command line and
 * starts the runner; onRunnerFinished() copies the outcome into a BackendResult and emits it. What
 * the removal of uncached output needs is held from just before the start until the run ends.
 * Receivers can be called before execute() returns, so they must be connected first.
 */
#include "plugins/processbackend.h"

#include "plugins/controlcommand.h"
#include "plugins/manifestrules.h"
#include "plugins/pluginslog.h"
#include "services/placeholders.h"
#include "utilities/ownedremoval.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

ProcessBackend::ProcessBackend(QObject* parent) : QObject(parent), m_runner(this)
{
    connect(&m_runner, &ProcessRunner::finished, this, &ProcessBackend::onRunnerFinished);
}

ProcessBackend::~ProcessBackend() = default;

QString ProcessBackend::outputNameFor(const QString& inputFile)
{
    // Lower-casing makes paths that differ only in letter case share one name: /a/B.txt and
    // /a/b.txt get the same digest.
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
    // This comes before the checks, so even a request that is then refused ends the run in
    // progress, without a report for it.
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
    // The runner empties this folder before the start and after a failure, so it must pass the
    // removal check before it is handed over.
    if (!checkRemovalTarget(request.outputDirectory, request.ownedRoot)) {
        refuse(request.id, QStringLiteral("output directory is outside its owned root: %1").arg(request.outputDirectory));
        return;
    }
    const ExtensionInvocation inv = record.invocations.value(request.capability);
    QString program = inv.command;
    QString resolveError;
    if (isProgramPlaceholder(program))
        program = resolveInternalCommand(program, &resolveError);
    if (program.isEmpty()) {
        refuse(request.id, !resolveError.isEmpty()
                               ? resolveError
                               : QStringLiteral("record '%1' has an empty command for the requested capability")
                                     .arg(record.id));
        return;
    }
    QString stem;
    // A Control run keeps an empty stem, which tells the runner to expect no output file; success
    // then rests on the exit code alone.
    if (request.capability != ExtensionCapability::Control)
        stem = QDir(request.outputDirectory).absoluteFilePath(outputNameFor(request.inputFile));
    const QStringList expanded =
        expandArguments(inv.arguments, {request.inputFile, request.screenshotPath, stem, request.outputDirectory},
                        PlaceholderForm::Process);
    QStringList args;
    // The entry goes in front and is passed as written; unlike the arguments behind it, it is not
    // expanded.
    if (!inv.entry.isEmpty())
        args << inv.entry;
    args << expanded;
    if (isBatchScript(program)) {
        if (hasUnsafeShellMetacharacter(program) || hasUnsafeShellMetacharacter(inv.entry)) {
            refuse(request.id, QStringLiteral("unsafe shell metacharacter in process command"));
            return;
        }
        // The arguments are checked after expansion, so a character from the input file's path
        // counts too.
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

    // Set only after the last refusal, yet before the start, because the runner can report a
    // failure from inside start().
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
    // The runner takes a null id to mean idle, so a run must have one.
    if (copy.id.isNull())
        copy.id = QUuid::createUuid();
    return m_runner.start(copy);
}

void ProcessBackend::cancel(const QUuid& id, bool keepOutput)
{
    // Must precede the cancel, after which currentId() is null; an id that is not the current one
    // leaves the state alone.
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
    // The state is copied and cleared before the signal, since a receiver may start the next run
    // in its slot and set it anew. The removal then works from the copies, so an uncached output
    // lasts only while directly connected receivers run.
    const bool remove = !r.outputFile.isEmpty() && m_noCache;
    const QString dir = m_outputDirectory;
    const QString root = m_ownedRoot;
    clearPending();
    emit finished(r);
    if (remove && checkRemovalTarget(dir, root))
        removeOwnedFile(r.outputFile, dir);
}
