#include "payload.h"

#include "payloaddigest.h"
#include "setuputilities.h"

#include "platform/signatures.h"
#include "services/sevenziprunner.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <future>
#include <memory>

namespace {

constexpr qint64 kMaxArchive = qint64(4) << 30;

// The file as it was when a digest began: the digest serves only while it is still the same.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedMs = -1;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

struct StartedDigest {
    QString path;
    FileStamp stamp;
    std::shared_future<QByteArray> digest;
};

std::unique_ptr<StartedDigest>& startedDigest()
{
    static std::unique_ptr<StartedDigest> started;
    return started;
}

} // namespace

QByteArray Payload::expectedDigest()
{
    // The record is "<marker><64 hex digits>"; reading it through a volatile pointer keeps the bytes where a packer
    // can find them in the file.
    const volatile char* record = kPayloadDigestRecord;
    const size_t marker = std::strlen(kPayloadDigestMarker);
    QByteArray digest;
    for (size_t i = 0; i < 64; ++i)
        digest.append(record[marker + i]);
    return digest.toLower();
}

QByteArray Payload::fileDigest(const QString& path, qint64 maxBytes)
{
    return glim::platform::fileSha256Hex(path, maxBytes);
}

QByteArray Payload::fileDigestServingEvents(const QString& path, qint64 maxBytes)
{
    // Hundreds of megabytes: read on a thread of its own while the window keeps painting.
    QByteArray digest;
    glim_setup::utils::runServingEvents([&] { digest = fileDigest(path, maxBytes); });
    return digest;
}

std::shared_future<QByteArray> Payload::startDigest(const QString& archive)
{
    // One begun earlier for the same, unchanged file goes on.
    if (const std::unique_ptr<StartedDigest>& begun = startedDigest();
        begun && begun->path == archive && begun->stamp.size >= 0 && begun->stamp == stampOf(archive))
        return begun->digest;
    auto started = std::make_unique<StartedDigest>();
    started->path = archive;
    started->stamp = stampOf(archive);
    started->digest = std::async(std::launch::async, [archive] { return fileDigest(archive, kMaxArchive); }).share();
    std::shared_future<QByteArray> digest = started->digest;
    startedDigest() = std::move(started);
    return digest;
}

void Payload::endStartedDigest()
{
    if (const std::unique_ptr<StartedDigest> started = std::move(startedDigest()))
        started->digest.wait();
}

bool Payload::verify(const QString& archive, QString* error)
{
    QByteArray actual;
    // A digest begun earlier counts once, and only for the same, unchanged file.
    if (std::unique_ptr<StartedDigest> started = std::move(startedDigest())) {
        glim_setup::utils::runServingEvents([&] { actual = started->digest.get(); });
        if (started->path != archive || started->stamp.size < 0 || !(started->stamp == stampOf(archive)))
            actual.clear();
    }
    if (actual.isEmpty())
        actual = fileDigestServingEvents(archive, kMaxArchive);
    const QByteArray expected = expectedDigest();
    if (!actual.isEmpty() && actual == expected)
        return true;
    if (error)
        *error = actual.isEmpty()
                     ? QStringLiteral("Cannot read the installation archive:\n%1").arg(archive)
                     : QStringLiteral("The installation archive does not match this installer:\n%1").arg(archive);
    qDebug() << "[SetupWorker]"
             << "payload digest mismatch:" << actual << "expected" << expected;
    return false;
}

bool Payload::extract(const QString& sevenZip, const QString& archive, const QString& dest, int timeoutMs,
                      QString* error)
{
    glim_core::sevenzip::Run run;
    run.program = sevenZip;
    run.arguments = {QStringLiteral("x"),         QStringLiteral("-y"), QStringLiteral("-bd"),
                     QStringLiteral("-o") + dest, QStringLiteral("--"), archive};
    run.timeLimitMs = timeoutMs;
    run.forwardErrors = true; // its complaints reach the installer's log
    glim_core::sevenzip::Outcome outcome;
    glim_setup::utils::runServingEvents([&] { outcome = glim_core::sevenzip::run(run); });
    if (outcome.ok())
        return true;
    if (error) {
        using End = glim_core::sevenzip::Outcome::End;
        switch (outcome.end) {
        case End::NotStarted:
            *error = QStringLiteral("7-Zip could not be started: %1").arg(outcome.error);
            break;
        case End::TimedOut:
            *error = QStringLiteral("7-Zip did not finish in time");
            break;
        default:
            *error = QStringLiteral("7-Zip failed with code %1").arg(outcome.exitCode);
            break;
        }
    }
    return false;
}
