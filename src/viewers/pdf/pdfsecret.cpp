/*
 * Seals document passwords for storage and opens them again. protect loads or makes the key, draws
 * a fresh nonce and stores seal's output as prefix plus base64; unprotect undoes those steps and
 * hands back its input at whichever one fails. seal derives one key for encryption and another for
 * the tag from the file's key, so both directions must keep the same labels, prefix and order of
 * nonce, cipher and tag. The mutex guards just the folder override; the key itself is read from
 * disk on each call.
 */
#include "viewers/pdf/pdfsecret.h"

#include "settings/settingshelper.h"
#include "viewers/pdf/pdflog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace glim_pdf::secret {

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 16;
constexpr int kTagSize = 32;
// Passwords are short; anything longer than this is not a sealed value of ours.
constexpr qsizetype kMaxSealedText = 4096;
const QLatin1String kPrefix("glimpw1:");
const QLatin1String kKeyFileName("pdf_secret.key");

QMutex gMutex;
QString gDirOverride;

QByteArray hmac(const QByteArray& key, const QByteArray& data)
{
    // Qt takes the message first and the key second, the reverse of this helper's parameters.
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        out[i] = char(gen->bounded(256));
    return out;
}

// Keystream from HMAC-SHA256 over the nonce and a block counter (HMAC as a PRF in counter mode).
QByteArray xorStream(const QByteArray& encKey, const QByteArray& nonce, const QByteArray& data)
{
    QByteArray out = data;
    quint32 block = 0;
    // Each block yields 32 bytes of keystream, the output size of SHA-256. A 40-byte input uses
    // block 0 for bytes 0 to 31 and block 1 for bytes 32 to 39. XOR is its own inverse, so the
    // same call encrypts and decrypts.
    for (qsizetype off = 0; off < out.size(); off += 32, ++block) {
        // The counter's byte order is part of the stored format: with another order the tag of an
        // existing value would still match, yet its text would come out garbled.
        QByteArray counter(4, '\0');
        counter[0] = char(block >> 24);
        counter[1] = char(block >> 16);
        counter[2] = char(block >> 8);
        counter[3] = char(block);
        const QByteArray ks = hmac(encKey, nonce + counter);
        for (qsizetype i = 0; i < 32 && off + i < out.size(); ++i)
            out[off + i] = char(out[off + i] ^ ks[i]);
    }
    return out;
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length rather than returned at the first one, so the
    // time taken does not tell where the bytes differ.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString keyPath()
{
    return QDir(keyDir()).filePath(kKeyFileName);
}

QByteArray readKey(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One byte more than needed is asked for, so an overlong file shows up as 33 bytes and is
    // refused like a short one.
    const QByteArray key = f.read(kKeySize + 1);
    if (key.size() != kKeySize)
        return {};
    // The key must stay the owner's alone, whoever changed the mode since.
    const auto perms = f.permissions();
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (perms & others)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

// The key, made on first use. The new key goes to a private temporary file first and is renamed into place, so a
// second process that races us reads either no key or a whole one; the loser of the race takes the winner's key.
QByteArray loadKey(bool create)
{
    const QString path = keyPath();
    QByteArray key = readKey(path);
    if (!key.isEmpty() || !create)
        return key;
    QDir().mkpath(keyDir());
    const QString tmp =
        path + QStringLiteral(".%1.tmp").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    {
        // The file object lives in this block alone, so the file is closed before it is renamed
        // below.
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            qCWarning(lcPdf) << "cannot create the password key in" << keyDir();
            return {};
        }
        const QByteArray fresh = randomBytes(kKeySize);
        if (f.write(fresh) != kKeySize || !f.flush()) {
            f.close();
            QFile::remove(tmp);
            return {};
        }
    }
    // QFile::rename does not overwrite an existing file, so a key already in place stays and the
    // temporary one is removed.
    if (!QFile::rename(tmp, path))
        QFile::remove(tmp);
    return readKey(path);
}

} // namespace

QString keyDir()
{
    {
        QMutexLocker lock(&gMutex);
        if (!gDirOverride.isEmpty())
            return gDirOverride;
    }
    if (QSettings* user = SettingsHelper::instance()->userStore()) {
        const QString file = user->fileName();
        if (!file.isEmpty())
            return QFileInfo(file).absolutePath();
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void setKeyDirForTesting(const QString& dir)
{
    QMutexLocker lock(&gMutex);
    gDirOverride = dir;
}

QByteArray seal(const QByteArray& key, const QByteArray& plain, const QByteArray& nonce)
{
    const QByteArray encKey = hmac(key, QByteArrayLiteral("enc"));
    const QByteArray macKey = hmac(key, QByteArrayLiteral("mac"));
    const QByteArray cipher = xorStream(encKey, nonce, plain);
    // The tag is taken over the cipher text with prefix and nonce in front, which lets unseal
    // check it before it decrypts anything.
    const QByteArray tag = hmac(macKey, QByteArray(kPrefix.data(), kPrefix.size()) + nonce + cipher);
    return nonce + cipher + tag;
}

QByteArray unseal(const QByteArray& key, const QByteArray& sealed, bool* ok)
{
    *ok = false;
    // The shortest sealed value is 48 bytes: 16 of nonce, 32 of tag and an empty cipher. A 60-byte
    // value leaves 12 bytes of cipher.
    if (key.size() != kKeySize || sealed.size() < kNonceSize + kTagSize)
        return {};
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray cipher = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    const QByteArray tag = sealed.right(kTagSize);
    const QByteArray macKey = hmac(key, QByteArrayLiteral("mac"));
    if (!equalConstantTime(tag, hmac(macKey, QByteArray(kPrefix.data(), kPrefix.size()) + nonce + cipher)))
        return {};
    *ok = true;
    return xorStream(hmac(key, QByteArrayLiteral("enc")), nonce, cipher);
}

bool looksSealed(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

QString protect(const QString& password)
{
    if (password.isEmpty())
        return {};
    const QByteArray key = loadKey(true);
    if (key.isEmpty())
        return {};
    const QByteArray sealed = seal(key, password.toUtf8(), randomBytes(kNonceSize));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QString unprotect(const QString& stored)
{
    if (!looksSealed(stored) || stored.size() > kMaxSealedText)
        return stored;
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return stored;
    // No key is made here, since a new one could not open a value sealed under another.
    const QByteArray key = loadKey(false);
    if (key.isEmpty())
        return stored;
    bool ok = false;
    const QByteArray plain = unseal(key, *decoded, &ok);
    return ok ? QString::fromUtf8(plain) : stored;
}

} // namespace glim_pdf::secret
