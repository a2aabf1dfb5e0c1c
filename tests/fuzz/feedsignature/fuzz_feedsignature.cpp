// Fuzz target of the feed signature check. One key made at start signs one feed. The first byte picks what the
// rest is: 0 a signature of that feed, 1 a feed for the good signature, 2 a keys file. Only the signed feed with its
// signature (raw or base64) by a listed key passes; a keys file yields at most 16 keys of 32 bytes.
#include "updater/feedsignature.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Signer {
    QByteArray publicKey;
    QByteArray signature; // raw, 64 bytes
    const QByteArray feed = "<rss><channel><item><title>Version 9.0</title></item></channel></rss>\n";

    Signer()
    {
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (!kctx || EVP_PKEY_keygen_init(kctx) != 1 || EVP_PKEY_keygen(kctx, &key) != 1)
            std::abort();
        EVP_PKEY_CTX_free(kctx);
        size_t length = 32;
        publicKey.resize(32);
        if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1)
            std::abort();
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t sigLength = 64;
        signature.resize(64);
        if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &sigLength,
                           reinterpret_cast<const unsigned char*>(feed.constData()), size_t(feed.size())) != 1)
            std::abort();
        EVP_MD_CTX_free(ctx);
        EVP_PKEY_free(key);
    }
};

const Signer& signer()
{
    static const Signer s;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Signer& s = signer();
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> keys{QByteArray(32, '\0'), s.publicKey};
    switch (data[0] % 3) {
    case 0: {
        const bool ok = FeedSignature::verify(s.feed, rest, keys);
        const QByteArray base64 = rest.trimmed();
        const bool good = rest == s.signature || base64 == s.signature.toBase64();
        // Another encoding of the same 64 bytes is fine; other bytes are not.
        if (ok && !good && QByteArray::fromBase64(base64) != s.signature)
            std::abort();
        break;
    }
    case 1:
        if (FeedSignature::verify(rest, s.signature, keys) != (rest == s.feed) ||
            FeedSignature::verify(rest, s.signature.toBase64() + "\n", {}))
            std::abort();
        break;
    default: {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("update-keys.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(rest);
        file.close();
        const QList<QByteArray> read = FeedSignature::readKeys(path);
        if (read.size() > 16)
            std::abort();
        for (const QByteArray& key : read)
            if (key.size() != 32)
                std::abort();
        if (FeedSignature::verify(s.feed, s.signature, read) != read.contains(s.publicKey))
            std::abort();
        break;
    }
    }
    return 0;
}
