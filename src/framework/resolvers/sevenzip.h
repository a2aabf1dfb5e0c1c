#pragma once
// How the program runs 7-Zip on archive entries: the runs of one entry (its listing and its extraction) are given to
// the 7-Zip runner (services/sevenziprunner.h), whose set-up every run gets: standard input closed (7-Zip would
// otherwise wait there for a password), "--" before names, and a time limit.

#include "services/sevenziprunner.h"

#include <QString>
#include <QStringList>

QString normalizeArchiveEntryPath(const QString& entryPath);
bool isCompressedTarArchive(const QString& archivePath);

// The arguments of the decompressing half of a compressed-tar pipe: the tar stream on standard output.
QStringList tarDecompressorArguments(const QString& archivePath);
// The run that lists the one entry in technical form (-slt), as UTF-8.
glim_core::sevenzip::Run archiveEntryListing(const QString& archivePath, const QString& entryPath);
// The run that extracts the one entry, without its folder part, into `workDir`. No file it writes grows past
// maxFileBytes: a write beyond ends the run (its size claims in the archive are not trusted).
glim_core::sevenzip::Run archiveEntryExtraction(const QString& archivePath, const QString& entryPath,
                                                const QString& workDir, qint64 maxFileBytes);
