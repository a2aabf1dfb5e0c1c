#pragma once
// Waits for a file that is still being written (the standalone viewer's "--wait-file"): the request
// "glim-pending:///<encoded path>" is resolved once a regular file modified since shortly before the wait appears,
// or fails after the time-out.

#include "framework/resolvers/pathresolver.h"

#include <QElapsedTimer>

class QTimer;

// "glim-pending:///" followed by the path percent-encoded as UTF-8 (only RFC 3986 unreserved characters kept).
QString makePendingRequest(const QString& path);

class PendingFileResolver : public PathResolver {
public:
    explicit PendingFileResolver(int timeoutMs);

    int priority() const override { return 1000; }
    QString id() const override { return QStringLiteral("glim-pending"); }
    QStringList schemes() const override { return {QStringLiteral("glim-pending")}; }
    bool canResolve(const PathRequest& request) const override;
    bool needsJob(const PathRequest&) const override { return true; }
    ResolvedPath resolveNow(const PathRequest&) const override { return {}; }
    std::unique_ptr<PathResolveJob> createJob(const PathRequest& request) const override;

    int timeoutMs() const { return m_timeoutMs; }

private:
    int m_timeoutMs;
};

class PendingFileResolveJob : public PathResolveJob {
    Q_OBJECT
public:
    PendingFileResolveJob(const QString& path, int timeoutMs, QObject* parent = nullptr);

    QString id() const override { return QStringLiteral("glim-pending"); }
    void start() override;
    void cancel() override;
    ResolvedPath result() override;

private slots:
    void onPollTimer();

private:
    void check();
    void succeed();
    void failTimeout();
    void fillResult(bool success);

    QString m_path;
    int m_timeoutMs;
    QTimer* m_pollTimer = nullptr;
    qint64 m_startedAtMs = 0;
    QElapsedTimer m_elapsed;
    ResolvedPath m_result;
    bool m_finished = false;
    bool m_cancelled = false;
};
