#include "framework/resolvers/sevenzip.h"

#include "platform/core/processes.h"
#include "services/sevenziprunner.h"
#include "services/subtask.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>

namespace {
constexpr const char* kTimedOutProperty = "glim_timed_out";
constexpr int kKillWaitMs = 100;

void killIfRunning(QProcess* p)
{
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(kKillWaitMs);
    }
}
} // namespace

QString normalizeArchiveEntryPath(const QString& entryPath)
{
    QString p = entryPath;
    p.replace(u'\\', u'/');
    if (p.startsWith(u'/'))
        p.remove(0, 1);
    return p;
}

bool isCompressedTarArchive(const QString& archivePath)
{
    static const char* const suffixes[] = {".tar.gz", ".tar.gzip", ".tgz",    ".tpz", ".tar.bz2", ".tar.bzip2",
                                           ".tbz2",   ".tbz",      ".tar.xz", ".txz", ".tar.zst", ".tzst",
                                           ".tar.z",  ".taz",      ".tar.lz", ".tlz", ".tar.lzma"};
    const QString name = QFileInfo(archivePath).fileName().toLower();
    for (const char* s : suffixes) {
        if (name.endsWith(QLatin1String(s)))
            return true;
    }
    return false;
}

void limitRunTime(QProcess* process, int ms)
{
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [process] {
        if (process->state() == QProcess::NotRunning)
            return;
        process->setProperty(kTimedOutProperty, true);
        process->kill();
    });
    QObject::connect(process, &QProcess::started, timer, [timer, ms] { timer->start(ms); });
    QObject::connect(process, &QProcess::finished, timer, &QTimer::stop);
}

bool hasTimedOut(const QProcess* process)
{
    return process && process->property(kTimedOutProperty).toBool();
}

SubTask* startTarDecompressor(QProcess* consumer, const QString& program, const QString& archivePath,
                              const QString& workDir)
{
    auto* decompressor = new SubTask("archive_decomp", true, consumer);
    decompressor->setStandardOutputProcess(consumer);
    decompressor->setWorkingDirectory(workDir);
    glim_sevenzip::closeStandardInput(*decompressor);
    glim_sevenzip::handDownTimeZone(*decompressor);
    auto stop = [decompressor] { killIfRunning(decompressor); };
    QObject::connect(consumer, &QProcess::finished, decompressor, stop);
    QObject::connect(consumer, &QProcess::errorOccurred, decompressor, stop);
    QObject::connect(consumer, &QObject::destroyed, decompressor, stop);
    decompressor->start(
        program,
        {QStringLiteral("e"), QStringLiteral("-so"), QStringLiteral("-spd"), QStringLiteral("--"), archivePath},
        QIODevice::ReadWrite);
    return decompressor;
}

void startArchiveEntryExtraction(QProcess* process, const QString& archivePath, const QString& entryPath,
                                 const QString& workDir, qint64 maxFileBytes)
{
    process->setWorkingDirectory(workDir);
    glim_sevenzip::handDownTimeZone(*process);
    const auto limit = std::uint64_t(std::max<qint64>(0, maxFileBytes));
    process->setChildProcessModifier([limit] { glim::platform::limitFileSizeOfThisProcess(limit); });
    const QString entry = normalizeArchiveEntryPath(entryPath);
    const QString program = glim_sevenzip::program();
    if (isCompressedTarArchive(archivePath)) {
        startTarDecompressor(process, program, archivePath, workDir);
        process->start(program,
                       {QStringLiteral("-y"), QStringLiteral("e"), QStringLiteral("-si"), QStringLiteral("-ttar"),
                        QStringLiteral("-spd"), QStringLiteral("--"), entry},
                       QIODevice::ReadWrite);
        return;
    }
    glim_sevenzip::closeStandardInput(*process);
    process->start(
        program,
        {QStringLiteral("-y"), QStringLiteral("e"), QStringLiteral("-spd"), QStringLiteral("--"), archivePath, entry},
        QIODevice::ReadWrite);
}
