/*
 * Signs test feeds with a fresh Ed25519 key pair per SigningKey and serves them beside their
 * signatures. The public half goes into a keys file as base64, and setSigned registers a body and
 * its .sig, signed over exactly the bytes it serves.
 */
#include "updateserver.h"

#include <QFile>

#include <openssl/evp.h>

namespace updatetest {

SigningKey::SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

QByteArray SigningKey::publicKey() const
{
    unsigned char raw[32];
    size_t len = sizeof raw;
    // On entry len is the room in raw, on return the number of bytes written: 32 for Ed25519.
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(m_key), raw, &len);
    return QByteArray(reinterpret_cast<const char*>(raw), int(len));
}

QByteArray SigningKey::sign(const QByteArray& message) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t len = sizeof sig;
    // Ed25519 hashes internally, so no digest is named and the whole message goes through one
    // EVP_DigestSign call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key));
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(ctx);
    return QByteArray(reinterpret_cast<const char*>(sig), int(len)).toBase64();
}

void writeKeysFile(const QString& path, const QList<const SigningKey*>& keys)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write("# test keys\n");
    for (const SigningKey* k : keys)
        file.write(k->publicKey().toBase64() + '\n');
}

void HttpsServer::setSigned(const QString& path, const QByteArray& body, const SigningKey* key, int delayMs)
{
    Answer a;
    a.body = body;
    a.delayMs = delayMs;
    set(path, a);
    if (key) {
        Answer sig;
        sig.body = key->sign(body);
        set(path + QStringLiteral(".sig"), sig);
    }
}

} // namespace updatetest
