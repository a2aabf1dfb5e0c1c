#include "framework/resolvers/archiveentryresolver.h"
#include "framework/resolvers/resolverslog.h"

#include "framework/resolvers/archivepaths.h"
#include "framework/resolvers/cleanuptasks.h"
#include "framework/resolvers/sevenzip.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUuid>

#define TAG "[shell] [ArchiveEntryResolver]"

namespace {

QString trDir(const char* text)
{
    return QCoreApplication::translate("DirViewer", text);
}

bool isReadableRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.isReadable();
}

// The prompt or the refusal 7-Zip gives for an archive whose names are encrypted.
bool mentionsPassword(const QByteArray& output)
{
    const QByteArray lower = output.toLower();
    return lower.contains("enter password") || lower.contains("wrong password") || lower.contains("encrypted archive");
}

} // namespace

bool ArchiveEntryResolver::canResolve(const PathRequest& request) const
{
    if (request.scheme == QLatin1String(kArchiveScheme))
        return !request.naturalPath.isEmpty() && !request.params.value(kArchiveEntryKey).toString().isEmpty();
    if (request.scheme == QLatin1String("file")) {
        const ArchiveEntryUrl url = parseArchiveEntryFromNaturalPath(request.naturalPath);
        return url.isUsable() && isReadableRegularFile(url.archivePath);
    }
    return false;
}

std::unique_ptr<PathResolveJob> ArchiveEntryResolver::createJob(const PathRequest& request) const
{
    QString archivePath;
    QString entryPath;
    if (request.scheme == QLatin1String(kArchiveScheme)) {
        archivePath = request.naturalPath;
        entryPath = request.params.value(kArchiveEntryKey).toString();
        if (archivePath.isEmpty() || entryPath.isEmpty())
            return nullptr;
        if (!normalizeArchiveSourcePath(archivePath) || !validateEntryPath(entryPath))
            return nullptr;
    } else if (request.scheme == QLatin1String("file")) {
        const ArchiveEntryUrl url = parseArchiveEntryFromNaturalPath(request.naturalPath);
        if (!url.isUsable())
            return nullptr;
        archivePath = url.archivePath;
        entryPath = url.entryPath;
    } else {
        return nullptr;
    }
    return std::make_unique<ArchiveEntryResolveJob>(request, archivePath, entryPath);
}

ArchiveEntryResolveJob::ArchiveEntryResolveJob(const PathRequest& request, const QString& archivePath,
                                               const QString& entryPath)
    : m_request(request), m_archivePath(archivePath), m_entryPath(entryPath)
{
    m_result.requestText = request.raw;
    m_result.request = request;
    m_result.resolverId = id();
    // First connection, so every later process signal already sees the job as finished.
    connect(this, &PathResolveJob::finished, this, [this] { m_hasFinished = true; });
    qCDebug(lcShell) << TAG << this;
}

ArchiveEntryResolveJob::~ArchiveEntryResolveJob()
{
    qCDebug(lcShell) << TAG << "~" << this;
    // The run is ended on its own thread once m_run goes: nothing here waits for it.
    if (m_run.isActive()) {
        if (m_extracting) {
            qCDebug(lcShell) << TAG << "[extract] this destroyed, killing extraction process if running";
            if (m_run.isRunning())
                qCDebug(lcShell) << TAG << "[extract] Killing extraction process due to destruction";
        } else {
            qCDebug(lcShell) << TAG << "[probe] this destroyed, killing probe process if running";
            if (m_run.isRunning())
                qCDebug(lcShell) << TAG << "[probe] Killing probe process due to destruction";
        }
    }
}

void ArchiveEntryResolveJob::setTimeouts(int probeMs, int extractMs)
{
    m_probeTimeoutMs = probeMs;
    m_extractTimeoutMs = extractMs;
}

void ArchiveEntryResolveJob::start()
{
    if (!isReadableRegularFile(m_archivePath)) {
        failWith(trDir("archive file does not exist or is not readable"), QStringLiteral("archive_missing"));
        return;
    }
    startProbe();
}

void ArchiveEntryResolveJob::cancel()
{
    qCDebug(lcShell) << TAG << "requesting cancel";
    m_cancelRequested = true;
    // A run that has not started its program yet, or has ended, has nothing to kill.
    if (m_run.isRunning()) {
        if (m_extracting)
            qCDebug(lcShell) << TAG << "[extract] Killing extraction process due to cancellation";
        else
            qCDebug(lcShell) << TAG << "[probe] Killing probe process due to cancellation";
    }
    // The run ends within a moment on its own thread; its end only retries the cleanup.
    m_run.cancel();
    if (m_extracting)
        m_cleanup();
    emit sigCancelled();
}

ResolvedPath ArchiveEntryResolveJob::result()
{
    return std::exchange(m_result, ResolvedPath());
}

void ArchiveEntryResolveJob::startProbe()
{
    glim_core::sevenzip::Run run = archiveEntryListing(m_archivePath, m_entryPath);
    run.name = "archive_entry_probe";
    run.program = m_program;
    run.workingDirectory = QDir::tempPath();
    run.timeLimitMs = m_probeTimeoutMs;
    run.keepOutputBytes = kMaxProbeOutputBytes;
    run.keepErrorBytes = kMaxProbeErrorBytes;
    m_run = glim_core::sevenzip::start(std::move(run), this, [this](const glim_core::sevenzip::Outcome& outcome) {
        const bool late = m_cancelRequested || m_hasFinished;
        // A process error comes before the end it brings (a kill or a crash), or alone (a failed start).
        if (outcome.processError != QProcess::UnknownError) {
            qCDebug(lcShell) << TAG << "[probe] Probe process error occurred:" << outcome.processError;
            if (late)
                qCDebug(lcShell) << TAG << "[probe] Job is already cancelled/finished, ignoring probe result"
                                 << m_cancelRequested << m_hasFinished;
        }
        if (outcome.ran()) {
            qCDebug(lcShell) << TAG << "[probe] Probe process finished with exit code" << outcome.exitCode
                             << "and status" << outcome.exitStatus;
            if (late)
                qCDebug(lcShell) << TAG << "[probe] Job is already cancelled/finished" << m_cancelRequested
                                 << m_hasFinished;
        }
        if (!late)
            handleProbeResult(outcome);
    });
}

void ArchiveEntryResolveJob::handleProbeResult(const glim_core::sevenzip::Outcome& outcome)
{
    using End = glim_core::sevenzip::Outcome::End;
    if (outcome.end == End::TimedOut) {
        failWith(trDir("7-Zip did not finish in time"), QStringLiteral("timeout"));
        return;
    }
    if (outcome.end == End::NotStarted) {
        failWith(trDir("7z probe failed to start"), QStringLiteral("probe_process_failed"));
        return;
    }
    if (!outcome.ok()) {
        if (mentionsPassword(outcome.output) || mentionsPassword(outcome.errors)) {
            failWith(trDir("The archive is encrypted and cannot be previewed"), QStringLiteral("archive_encrypted"));
            return;
        }
        // A listing past its bound (End::Stopped) is judged as a failed one.
        failWith(trDir("failed to probe archive entry"), QStringLiteral("probe_failed"));
        return;
    }
    const QByteArray& listing = outcome.output;
    if (isArchiveEntryDirectory(listing, m_entryPath)) {
        m_result.diagnostics.insert(QStringLiteral("resolver.ignored"), true);
        m_result.diagnostics.insert(QStringLiteral("resolver.message"), trDir("Cannot preview folders in archives"));
        m_result.diagnostics.insert(QStringLiteral("resolver.error_kind"), QStringLiteral("archive_entry_directory"));
        emit finished();
        return;
    }
    if (isArchiveEntryLink(listing, m_entryPath)) {
        failLink();
        return;
    }
    if (isArchiveEntryEncrypted(listing, m_entryPath)) {
        failWith(trDir("The archive entry is encrypted and cannot be previewed"), QStringLiteral("archive_encrypted"));
        return;
    }
    const qint64 listedSize = archiveEntrySize(listing, m_entryPath);
    if (listedSize > m_maxEntryBytes) {
        qCDebug(lcShell) << TAG << "entry too large:" << listedSize << "limit" << m_maxEntryBytes;
        failWith(trDir("The archive entry is too large to preview"), QStringLiteral("entry_too_large"));
        return;
    }
    startExtraction(listedSize);
}

void ArchiveEntryResolveJob::startExtraction(qint64 listedSize)
{
    const QString root = getAutoDelDirPath();
    if (listedSize > 0) {
        const QStorageInfo volume(QDir(root).exists() ? root : QDir::tempPath());
        const qint64 available = volume.bytesAvailable();
        if (available >= 0 && available < listedSize + kFreeSpaceReserve) {
            qCDebug(lcShell) << TAG << "not enough free space:" << available << "for" << listedSize;
            failWith(trDir("not enough free space to extract the archive entry"), QStringLiteral("disk_full"));
            return;
        }
    }
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::Id128));
    if (!QDir().mkpath(folder)) {
        failWith(trDir("failed to create temp directory"), QStringLiteral("disk_full"));
        return;
    }
    const QString expected = QDir(folder).filePath(QFileInfo(normalizeArchiveEntryPath(m_entryPath)).fileName());
    const CleanupTask cleanup = makeDirectoryCleanupTask(folder, root);
    m_cleanup = cleanup;
    m_extracting = true;

    glim_core::sevenzip::Run run = archiveEntryExtraction(m_archivePath, m_entryPath, folder, m_maxEntryBytes + 1);
    run.name = "archive_entry_extract";
    run.program = m_program;
    run.timeLimitMs = m_extractTimeoutMs;
    m_run = glim_core::sevenzip::start(
        std::move(run), this, [this, cleanup, expected](const glim_core::sevenzip::Outcome& outcome) {
            using End = glim_core::sevenzip::Outcome::End;
            if (m_cancelRequested || m_hasFinished) {
                if (outcome.processError != QProcess::UnknownError)
                    qCDebug(lcShell) << TAG << "[extract] Job is already cancelled/finished, ignoring extraction error"
                                     << m_cancelRequested << m_hasFinished;
                if (outcome.ran())
                    qCDebug(lcShell) << TAG << "[extract] Job is already cancelled/finished, retrying cleanup on exit"
                                     << m_cancelRequested << m_hasFinished;
                cleanup();
                return;
            }
            if (outcome.end == End::NotStarted) {
                cleanup();
                failWith(trDir("failed to start 7z: ") + outcome.error, QStringLiteral("process_failed"));
                return;
            }
            const QFileInfo out(expected);
            if (out.isSymLink()) {
                cleanup();
                failLink();
                return;
            }
            const bool ok = outcome.ok() && out.isFile();
            // Written up to the cap: the entry is larger than its listing claimed (the write past it failed).
            const bool tooLarge = out.isFile() && out.size() > m_maxEntryBytes;
            if (!ok || tooLarge) {
                cleanup();
                if (tooLarge)
                    failWith(trDir("The archive entry is too large to preview"), QStringLiteral("entry_too_large"));
                else if (outcome.end == End::TimedOut)
                    failWith(trDir("7-Zip did not finish in time"), QStringLiteral("timeout"));
                else
                    failWith(trDir("extraction failed"), QStringLiteral("extraction_failed"));
                return;
            }
            m_result.cleanup = cleanup;
            m_result.localFilePath = expected;
            m_result.containerName = QFileInfo(m_archivePath).fileName();
            m_result.displayName = m_entryPath + QLatin1String(" [") + m_result.containerName + u']';
            m_result.containerPath = m_archivePath;
            m_result.resolverId = id();
            emit finished();
        });
}

// A link would lead a viewer out of the extraction folder: only a plain file is shown, and the user is told why.
void ArchiveEntryResolveJob::failLink()
{
    failWith(trDir("The archive entry is a symbolic link, not a file: only files can be previewed"),
             QStringLiteral("archive_entry_link"));
}

void ArchiveEntryResolveJob::failWith(const QString& message, const QString& kind)
{
    m_result.diagnostics.insert(QStringLiteral("resolver.error"), message);
    m_result.diagnostics.insert(QStringLiteral("resolver.error_kind"), kind);
    emit finished();
}
