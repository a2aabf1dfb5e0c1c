#pragma once
// Cloud placeholder files (online-only content): when the user allows loading them, the job reads the file through
// once on a worker thread, in 1 MiB steps that can be cancelled, so the provider fetches it, and then hands back the
// unchanged local path.

#include "framework/resolvers/pathresolver.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct CloudFileHydrationResult {
    bool ok = false;
    QString message;
    QString errorKind;
};

struct CloudFileResolverHooks {
    std::function<bool(const QString& absolutePath)> isCloudFile;
    std::function<bool()> isLoadingEnabled;
    std::function<CloudFileHydrationResult(const QString& path, const std::atomic_bool& cancelled)> hydrate;
};

// The hooks both programs register the resolver with: the placeholder mark decides, "Others/load_cloud_files" (read
// afresh on every request) allows loading, and the built-in hydration runs.
CloudFileResolverHooks standardCloudFileHooks();

struct CloudFileWorkerState {
    std::atomic_bool cancelled{false};
    std::atomic_bool done{false};
    std::mutex resultMutex;
    ResolvedPath storedResult;
    QString path;
    std::function<CloudFileHydrationResult(const QString&, const std::atomic_bool&)> hydrate;
};

class CloudFileResolver : public PathResolver {
public:
    explicit CloudFileResolver(CloudFileResolverHooks hooks);

    int priority() const override { return 50; }
    QString id() const override { return QStringLiteral("cloud-file"); }
    bool canResolve(const PathRequest& request) const override;
    bool canResolveExisting(const PathRequest& request) const override { return canResolve(request); }
    bool needsJob(const PathRequest&) const override { return true; }
    ResolvedPath resolveNow(const PathRequest&) const override { return {}; }
    std::unique_ptr<PathResolveJob> createJob(const PathRequest& request) const override;

private:
    CloudFileResolverHooks m_hooks;
};

class CloudFileResolveJob : public PathResolveJob {
    Q_OBJECT
public:
    CloudFileResolveJob(const PathRequest& request,
                        std::function<CloudFileHydrationResult(const QString&, const std::atomic_bool&)> hydrate);
    ~CloudFileResolveJob() override;

    QString id() const override { return QStringLiteral("cloud-file"); }
    void start() override;
    void cancel() override;
    ResolvedPath result() override;

    static CloudFileHydrationResult hydrateByChunkedRead(const std::shared_ptr<CloudFileWorkerState>& state);
    static ResolvedPath makeResult(const PathRequest& request, const CloudFileHydrationResult& outcome);

private slots:
    void onWorkerFinished();

private:
    PathRequest m_request;
    std::shared_ptr<CloudFileWorkerState> m_state;
    std::thread m_worker;
    bool m_started = false;
};
