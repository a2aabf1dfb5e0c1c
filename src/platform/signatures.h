#pragma once
// Detached signatures checked with the system's crypto library.

#include <QByteArray>

namespace glim::platform {

// True when `signature` (64 bytes) is an Ed25519 signature of exactly `message` by `publicKey` (32 raw bytes).
bool verifyEd25519(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

} // namespace glim::platform
