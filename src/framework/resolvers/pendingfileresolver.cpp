/*
 * Waits for a file by polling from the event loop, without a thread. start() checks once at once
 * and then by timer until the file qualifies, the time runs out or cancel() is called. m_finished
 * and m_cancelled exclude each other, so the job ends in one way only.
 */
#include "framework/resolvers/pendingfileresolver.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int kDefaultTimeoutMs = 120000;
constexpr int kPollMs = 150;
// With a wait started at 10000 ms, a file modified at 7000 or later counts; an older file of the
// same name is ignored until it is rewritten.
constexpr qint64 kModifiedSlackMs = 3000;
} // namespace

QString makePendingRequest(const QString& path)
{
    return QStringLiteral("glim-pending:///") + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

PendingFileResolver::PendingFileResolver(int timeoutMs) : m_timeoutMs(timeoutMs < 1 ? kDefaultTimeoutMs : timeoutMs) {}

bool PendingFileResolver::canResolve(const PathRequest& request) const
{
    return request.scheme == QLatin1String("glim-pending") && !request.naturalPath.isEmpty();
}

std::unique_ptr<PathResolveJob> PendingFileResolver::createJob(const PathRequest& request) const
{
    return std::make_unique<PendingFileResolveJob>(request.naturalPath, m_timeoutMs);
}

PendingFileResolveJob::PendingFileResolveJob(const QString& path, int timeoutMs, QObject* parent)
    : m_path(path), m_timeoutMs(timeoutMs <= 0 ? kDefaultTimeoutMs : timeoutMs)
{
    setParent(parent);
}

void PendingFileResolveJob::start()
{
    if (m_finished || m_cancelled)
        return;
    m_startedAtMs = QDateTime::currentMSecsSinceEpoch();
    m_elapsed.start();
    // The timer does not exist yet during this check, hence the null tests in succeed() and
    // failTimeout().
    check();
    if (m_finished)
        return;
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &PendingFileResolveJob::onPollTimer);
    m_pollTimer->start(kPollMs);
}

void PendingFileResolveJob::onPollTimer()
{
    if (m_finished || m_cancelled) {
        m_pollTimer->stop();
        return;
    }
    check();
}

void PendingFileResolveJob::check()
{
    const QFileInfo info(m_path);
    if (info.exists() && info.isFile() && info.lastModified().toMSecsSinceEpoch() >= m_startedAtMs - kModifiedSlackMs) {
        succeed();
        return;
    }
    // Tested after the file, so a file found on the last poll still succeeds. The limit is noticed
    // only at a poll and may be overrun by about one interval.
    if (m_elapsed.elapsed() > m_timeoutMs)
        failTimeout();
}

void PendingFileResolveJob::succeed()
{
    if (m_finished || m_cancelled)
        return;
    if (m_pollTimer)
        m_pollTimer->stop();
    m_finished = true;
    fillResult(true);
    // Queued because check() can succeed inside start(); a listener connected right after start()
    // still gets the signal.
    QMetaObject::invokeMethod(this, &PathResolveJob::finished, Qt::QueuedConnection);
}

void PendingFileResolveJob::failTimeout()
{
    if (m_finished || m_cancelled)
        return;
    if (m_pollTimer)
        m_pollTimer->stop();
    m_finished = true;
    fillResult(false);
    m_result.diagnostics.insert(QStringLiteral("resolver.error"),
                                QStringLiteral("The pending file did not appear within the wait timeout: ") + m_path);
    m_result.diagnostics.insert(QStringLiteral("resolver.error_kind"), QStringLiteral("pending_timeout"));
    QMetaObject::invokeMethod(this, &PathResolveJob::finished, Qt::QueuedConnection);
}

// The result describes a plain file request, not the pending one. On failure only localFilePath is
// empty; the request still names the awaited file.
void PendingFileResolveJob::fillResult(bool success)
{
    const QString absolute = QFileInfo(m_path).absoluteFilePath();
    m_result.requestText = m_path;
    m_result.request.raw = m_path;
    m_result.request.scheme = QStringLiteral("file");
    m_result.request.naturalPath = absolute;
    m_result.request.canonicalText = QStringLiteral("file://") + absolute;
    m_result.localFilePath = success ? absolute : QString();
    m_result.resolverId = id();
}

// No finished() follows a cancel that takes effect, and result() then returns an empty record.
// Once the job has finished, a cancel changes nothing.
void PendingFileResolveJob::cancel()
{
    if (m_finished || m_cancelled)
        return;
    m_cancelled = true;
    if (m_pollTimer)
        m_pollTimer->stop();
}

ResolvedPath PendingFileResolveJob::result()
{
    return std::exchange(m_result, ResolvedPath());
}
