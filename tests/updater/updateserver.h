#pragma once
// What the updater's tests serve: the shared local HTTPS server (support/httpsserver.h) with an Ed25519 key that
// signs feeds.

#include "support/httpsserver.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace updatetest {

using testhttps::Answer;
using testhttps::pki;
using testhttps::Pki;
using testhttps::trustTestCa;

class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    QByteArray publicKey() const;                     // 32 raw bytes
    QByteArray sign(const QByteArray& message) const; // base64 text

private:
    void* m_key = nullptr;
};

// A keys file holding `keys` (base64 lines) at `path`.
void writeKeysFile(const QString& path, const QList<const SigningKey*>& keys);

class HttpsServer : public testhttps::HttpsServer {
public:
    // A path answered 200 with `body`, and "<path>.sig" with its signature by `key` (none when null).
    void setSigned(const QString& path, const QByteArray& body, const SigningKey* key, int delayMs = 0);
};

} // namespace updatetest
