#pragma once
// How the program runs 7-Zip on archive entries, with the program and set-up of the 7-Zip runner
// (services/sevenziprunner.h): every run has its standard input closed (7-Zip would otherwise wait there for a
// password), "--" before names, and a time limit; the results arrive through the processes' own signals.

#include <QString>

class QProcess;
class SubTask;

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
