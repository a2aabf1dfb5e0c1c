#pragma once
// The program archive beside the installer: its SHA-256 is compiled into the installer, and it is checked before
// anything reaches the installation folder; 7-Zip unpacks it (into the installation's private stage, while the digest
// is read) with its standard input closed, "--" before the archive and a time limit.

#include <QByteArray>
#include <QString>

#include <future>

class Payload {
public:
    // The digest compiled into this program (64 lower-case hex digits).
    static QByteArray expectedDigest();
    // SHA-256 of a regular file in lower-case hex; empty when it can't be read or is larger than maxBytes. Blocks.
    static QByteArray fileDigest(const QString& path, qint64 maxBytes);
    // fileDigest on a thread of its own, serving this thread's events until it is done.
    static QByteArray fileDigestServingEvents(const QString& path, qint64 maxBytes);
    // Starts the archive's digest on a thread of its own, for the next verify() of that archive: a silent run reads
    // it while the rest starts up, and every run while 7-Zip unpacks the archive into the stage. A digest already
    // begun for the same, unchanged file goes on. verify() takes it only while the file's size and time are still
    // those it had when the digest began, and computes it again otherwise.
    // The result is that digest, for a caller that wants to wait for it.
    static std::shared_future<QByteArray> startDigest(const QString& archive);
    // Waits for a digest begun and never taken by verify() (a run that ends before it unpacks) and drops it: run
    // before the process ends, so that no thread reads on past main while the exit tears down what it uses.
    static void endStartedDigest();
    // True when the archive's digest is the compiled one; otherwise false with the reason.
    static bool verify(const QString& archive, QString* error);

    // Runs "<sevenZip> x -y -bd -o<dest> -- <archive>" through the 7-Zip runner on a thread of its own, serving
    // events meanwhile, killed after timeoutMs. True when it ended normally with code 0.
    static bool extract(const QString& sevenZip, const QString& archive, const QString& dest, int timeoutMs,
                        QString* error);
};
