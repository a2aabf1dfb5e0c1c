#pragma once
// The one way the program runs 7-Zip on archive entries. Every run has its standard input closed (7-Zip would
// otherwise wait there for a password), "--" before names, and a time limit; the results arrive through the
// processes' own signals.

#include <QString>

class QProcess;
class SubTask;

// <program folder>/plugins/7z (the build links it to the system's 7-Zip), unless another program was set.
QString sevenZipProgramPath();
// Runs that program instead of the bundled one (a stand-in in tests); an empty path restores the bundled one.
void setSevenZipProgramPath(const QString& path);

QString normalizeArchiveEntryPath(const QString& entryPath);
bool isCompressedTarArchive(const QString& archivePath);

// Starts the decompressing half of a compressed-tar pipe, feeding `consumer`'s standard input; the caller then
// starts `consumer` with "-si" and "-ttar". The decompressor is a child of `consumer` and dies with it.
SubTask* startTarDecompressor(QProcess* consumer, const QString& program, const QString& archivePath,
                              const QString& workDir);
// Makes `process` extract the one entry, without its folder part, into `workDir`, and starts it. No file it writes
// grows past maxFileBytes: a write beyond ends the process (its size claims in the archive are not trusted).
void startArchiveEntryExtraction(QProcess* process, const QString& archivePath, const QString& entryPath,
                                 const QString& workDir, qint64 maxFileBytes);

// Bounds the run of `process`: when it still runs after `ms`, it is marked as timed out and killed.
void limitRunTime(QProcess* process, int ms);
bool hasTimedOut(const QProcess* process);
// Gives 7-Zip the local time zone in a form the C library reads once (see timeZoneForChild): the same times, listed
// several times faster. Call before start.
void prepareSevenZipEnvironment(QProcess* process);
// Standard input reads as empty: a password prompt ends at once instead of waiting.
void closeStandardInput(QProcess* process);
