#include "framework/resolvers/sevenzip.h"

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

QStringList tarDecompressorArguments(const QString& archivePath)
{
    return {QStringLiteral("e"), QStringLiteral("-so"), QStringLiteral("-spd"), QStringLiteral("--"), archivePath};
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
    decompressor->start(program, tarDecompressorArguments(archivePath), QIODevice::ReadWrite);
    return decompressor;
}

namespace {

// A compressed tar is read from standard input, fed by its decompressing half.
glim_sevenzip::Run entryRun(const QString& archivePath, const QStringList& switches, const QString& entry)
{
    glim_sevenzip::Run run;
    if (isCompressedTarArchive(archivePath)) {
        run.feedArguments = tarDecompressorArguments(archivePath);
        run.arguments = switches + QStringList{QStringLiteral("-si"), QStringLiteral("-ttar"), QStringLiteral("-spd"),
                                               QStringLiteral("--"), entry};
    } else {
        run.arguments = switches + QStringList{QStringLiteral("-spd"), QStringLiteral("--"), archivePath, entry};
    }
    return run;
}

} // namespace

glim_sevenzip::Run archiveEntryListing(const QString& archivePath, const QString& entryPath)
{
    return entryRun(archivePath, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8")},
                    normalizeArchiveEntryPath(entryPath));
}

glim_sevenzip::Run archiveEntryExtraction(const QString& archivePath, const QString& entryPath, const QString& workDir,
                                          qint64 maxFileBytes)
{
    glim_sevenzip::Run run =
        entryRun(archivePath, {QStringLiteral("-y"), QStringLiteral("e")}, normalizeArchiveEntryPath(entryPath));
    run.workingDirectory = workDir;
    run.maxFileBytes = std::max<qint64>(0, maxFileBytes);
    return run;
}
