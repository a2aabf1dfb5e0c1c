#pragma once
// Detached signatures checked with the system's crypto library.

#include <QByteArray>
#include <QString>

namespace glim::platform {

// True when `signature` (64 bytes) is an Ed25519 signature of exactly `message` by `publicKey` (32 raw bytes).
bool verifyEd25519(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

// SHA-256 of a regular file in lower-case hex, read in large page-aligned chunks; empty when it is no regular file,
// can't be read, or holds more than maxBytes (counted while reading, whatever its size claims). Blocks: call it off
// the user-interface thread.
QByteArray fileSha256Hex(const QString& path, qint64 maxBytes);

} // namespace glim::platform
