#pragma once
// Turns a request for one entry inside an archive into a local file: "glim-archive" requests, and plain paths that
// run through an existing archive file. The job probes the one entry with 7-Zip (refusing folders, links and
// encrypted entries), extracts it into a fresh folder under the auto-delete folder, and hands back a result whose
// cleanup removes that folder.

#include "framework/resolvers/cleanuptasks.h"
#include "framework/resolvers/pathresolver.h"
#include "services/sevenziprunner.h"

class ArchiveEntryResolver : public PathResolver {
public:
    int priority() const override { return 100; }
    QString id() const override { return QStringLiteral("archive-entry"); }
    QStringList schemes() const override { return {QStringLiteral("glim-archive")}; }
    bool canResolve(const PathRequest& request) const override;
    bool needsJob(const PathRequest&) const override { return true; }
    ResolvedPath resolveNow(const PathRequest&) const override { return {}; }
    std::unique_ptr<PathResolveJob> createJob(const PathRequest& request) const override;
};

class ArchiveEntryResolveJob : public PathResolveJob {
    Q_OBJECT
public:
    // Every 7-Zip run is bounded; a run that takes longer fails as "timeout".
    static constexpr int kDefaultProbeTimeoutMs = 60000;
    static constexpr int kDefaultExtractTimeoutMs = 600000;
    // The probe lists one entry: a listing or an error text past these is not read further.
    static constexpr qint64 kMaxProbeOutputBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxProbeErrorBytes = 64 * 1024;

    ArchiveEntryResolveJob(const PathRequest& request, const QString& archivePath, const QString& entryPath);
    ~ArchiveEntryResolveJob() override;

    QString id() const override { return QStringLiteral("archive-entry"); }
    void start() override;
    void cancel() override;
    ResolvedPath result() override;

    void setTimeouts(int probeMs, int extractMs);
    // The 7-Zip program its runs use; empty (the default) for the bundled one.
    void setSevenZipProgram(const QString& program) { m_program = program; }

    // An entry larger than this (as listed, or as it turns out while extracting) is not extracted: "entry_too_large".
    // Extraction also needs the listed size plus a reserve free in the temporary folder: else "disk_full".
    static constexpr qint64 kDefaultMaxEntryBytes = qint64(4) << 30;
    static constexpr qint64 kFreeSpaceReserve = qint64(64) << 20;
    void setMaxEntryBytes(qint64 bytes) { m_maxEntryBytes = bytes; }

signals:
    void sigCancelled();

private:
    void startProbe();
    void handleProbeResult(const glim_core::sevenzip::Outcome& outcome);
    void startExtraction(qint64 listedSize);
    void failLink();
    void failWith(const QString& message, const QString& kind);

    PathRequest m_request;
    QString m_archivePath;
    QString m_entryPath;
    QString m_program;
    ResolvedPath m_result;
    bool m_hasFinished = false;
    bool m_cancelRequested = false;
    int m_probeTimeoutMs = kDefaultProbeTimeoutMs;
    int m_extractTimeoutMs = kDefaultExtractTimeoutMs;
    qint64 m_maxEntryBytes = kDefaultMaxEntryBytes;
    bool m_extracting = false;
    CleanupTask m_cleanup; // the extraction folder's, once it is made
    // The probe or the extraction going on a pool thread; dropping it (with the job) cancels it.
    glim_core::sevenzip::Pending m_run;
};
