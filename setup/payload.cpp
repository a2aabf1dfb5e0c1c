#include "payload.h"

#include "payloaddigest.h"
#include "setuputilities.h"

#include "platform/signatures.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstring>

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
    setup_utils::runServingEvents([&] { digest = fileDigest(path, maxBytes); });
    return digest;
}

bool Payload::verify(const QString& archive, QString* error)
{
    constexpr qint64 kMaxArchive = qint64(4) << 30;
    const QByteArray actual = fileDigestServingEvents(archive, kMaxArchive);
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
    QProcess proc;
    proc.setProgram(sevenZip);
    proc.setArguments({QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"), QStringLiteral("-o") + dest,
                       QStringLiteral("--"), archive});
    proc.setStandardInputFile(QProcess::nullDevice()); // never waits for a password
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        proc.kill();
    });
    QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&proc, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    proc.start();
    if (!proc.waitForStarted(3000)) {
        if (error)
            *error = QStringLiteral("7-Zip could not be started: %1").arg(proc.errorString());
        return false;
    }
    limit.start(timeoutMs);
    if (proc.state() != QProcess::NotRunning)
        loop.exec();
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        proc.waitForFinished(3000);
    }
    if (timedOut) {
        if (error)
            *error = QStringLiteral("7-Zip did not finish in time");
        return false;
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("7-Zip failed with code %1").arg(proc.exitCode());
        return false;
    }
    return true;
}
