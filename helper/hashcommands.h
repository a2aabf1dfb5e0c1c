#pragma once
// Commands 0, 1 and 2: the MD5, the SHA1 or both digests of a file, sent back as the property reply.

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

namespace glim_helper {

// The body of commands 0 to 2 for the arguments after the program name; returns the exit code.
int computeFileHashes(int command, const QStringList& args);

// The digest of the file as lower-case hex; empty when it can't be opened or read to its end.
QString hashFileBlocks(const QString& path, QCryptographicHash::Algorithm algorithm);

// Both digests from one read of the file; on failure both outputs stay as they were.
void hashFileBoth(const QString& path, QString& md5, QString& sha1);

} // namespace glim_helper
