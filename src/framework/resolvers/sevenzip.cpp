/*
 * Builds the argument lists for 7-Zip runs on one archive entry; nothing here starts a process.
 * Both public run builders normalize the entry path and pass through entryRun, which chooses by
 * the archive's file name between reading the archive directly and reading a tar from standard
 * input that a second, decompressing command feeds. The extraction then adds its folder and size
 * limit.
 */
#include "framework/resolvers/sevenzip.h"

#include <QFileInfo>

#include <algorithm>

QString normalizeArchiveEntryPath(const QString& entryPath)
{
    QString p = entryPath;
    p.replace(u'\\', u'/');
    // One leading slash goes, not more: "\docs\a.txt" becomes "docs/a.txt", while "//a" becomes
    // "/a".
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
        // The name is already in lower case, so the table entries must be too: "Backup.TAR.GZ"
        // ends with ".tar.gz", a plain "notes.gz" matches nothing.
        if (name.endsWith(QLatin1String(s)))
            return true;
    }
    return false;
}

QStringList tarDecompressorArguments(const QString& archivePath)
{
    // -spd turns wildcard matching off, so a "*" or "?" in a name is taken literally.
    return {QStringLiteral("e"), QStringLiteral("-so"), QStringLiteral("-spd"), QStringLiteral("--"), archivePath};
}

namespace {

// A compressed tar is read from standard input, fed by its decompressing half.
glim_core::sevenzip::Run entryRun(const QString& archivePath, const QStringList& switches, const QString& entry)
{
    glim_core::sevenzip::Run run;
    // The 7-Zip that reads the archive's format (a RAR may need another than the bundled one).
    run.archive = archivePath;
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

glim_core::sevenzip::Run archiveEntryListing(const QString& archivePath, const QString& entryPath)
{
    return entryRun(archivePath, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8")},
                    normalizeArchiveEntryPath(entryPath));
}

glim_core::sevenzip::Run archiveEntryExtraction(const QString& archivePath, const QString& entryPath,
                                                const QString& workDir, qint64 maxFileBytes)
{
    glim_core::sevenzip::Run run =
        entryRun(archivePath, {QStringLiteral("-y"), QStringLiteral("e")}, normalizeArchiveEntryPath(entryPath));
    run.workingDirectory = workDir;
    // A negative limit becomes 0 before it reaches the runner.
    run.maxFileBytes = std::max<qint64>(0, maxFileBytes);
    return run;
}
