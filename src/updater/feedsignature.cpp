#include "updater/feedsignature.h"

#include "platform/signatures.h"

#include <QCoreApplication>
#include <QFile>

namespace {
constexpr qint64 kMaxKeysFile = 64 * 1024;
constexpr int kMaxKeys = 16;
QString g_keysFile;
} // namespace

void FeedSignature::setDefaultKeysFile(const QString& path)
{
    g_keysFile = path;
}

QString FeedSignature::defaultKeysFile()
{
    if (!g_keysFile.isEmpty())
        return g_keysFile;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/update-keys.txt");
}

QList<QByteArray> FeedSignature::readKeys(const QString& path)
{
    QList<QByteArray> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    const QByteArray text = file.read(kMaxKeysFile + 1);
    if (text.size() > kMaxKeysFile)
        return keys;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == 32)
            keys << decoded.decoded;
        if (keys.size() >= kMaxKeys)
            break;
    }
    return keys;
}

QUrl FeedSignature::signatureUrl(const QUrl& feedUrl)
{
    QUrl url = feedUrl;
    url.setQuery(QString());
    url.setFragment(QString());
    url.setPath(url.path() + QStringLiteral(".sig"));
    return url;
}

bool FeedSignature::verify(const QByteArray& feed, const QByteArray& signatureText, const QList<QByteArray>& keys)
{
    QByteArray signature;
    if (signatureText.size() == 64) {
        signature = signatureText;
    } else {
        const auto decoded =
            QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return false;
        signature = decoded.decoded;
    }
    if (signature.size() != 64)
        return false;
    for (const QByteArray& key : keys) {
        if (glim::platform::verifyEd25519(key, feed, signature))
            return true;
    }
    return false;
}
