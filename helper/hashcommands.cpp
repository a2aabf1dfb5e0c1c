#include "hashcommands.h"

#include "propertyreply.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace glim_helper {

namespace {

constexpr qint64 kBlockSize = 64 * 1024;

// Reads the file once, in 64 KiB blocks, and feeds every block to each digest. False on an open or read error.
bool digestFile(const QString& path, QCryptographicHash* first, QCryptographicHash* second)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray block(kBlockSize, Qt::Uninitialized);
    // Read until the read itself reports the end: files that report no size (procfs, pipes named as files) still
    // have content, and a failing read is an error, not an end.
    while (true) {
        const qint64 n = file.read(block.data(), kBlockSize);
        if (n < 0 || (n == 0 && file.error() != QFileDevice::NoError))
            return false;
        if (n == 0)
            break;
        const QByteArrayView view(block.constData(), n);
        first->addData(view);
        if (second)
            second->addData(view);
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

QString hashFileBlocks(const QString& path, QCryptographicHash::Algorithm algorithm)
{
    QCryptographicHash hash(algorithm);
    if (!digestFile(path, &hash, nullptr))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

void hashFileBoth(const QString& path, QString& md5, QString& sha1)
{
    QCryptographicHash m(QCryptographicHash::Md5);
    QCryptographicHash s(QCryptographicHash::Sha1);
    if (!digestFile(path, &m, &s))
        return;
    md5 = QString::fromLatin1(m.result().toHex());
    sha1 = QString::fromLatin1(s.result().toHex());
}

int computeFileHashes(int command, const QStringList& args)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "Not enough arguments provided.\n");
        return -1;
    }
    const QString path = args.at(2);
    if (!QFileInfo(path).isFile()) {
        std::printf("not a file\n");
        std::fflush(stdout);
        return -1;
    }
    QJsonArray entries;
    if (command == 0) {
        const QString md5 = hashFileBlocks(path, QCryptographicHash::Md5);
        if (!md5.isEmpty())
            entries.append(QJsonObject{{QStringLiteral("MD5"), md5}});
    } else if (command == 1) {
        const QString sha1 = hashFileBlocks(path, QCryptographicHash::Sha1);
        if (!sha1.isEmpty())
            entries.append(QJsonObject{{QStringLiteral("SHA1"), sha1}});
    } else {
        QString md5;
        QString sha1;
        hashFileBoth(path, md5, sha1);
        if (!md5.isEmpty())
            entries.append(QJsonObject{{QStringLiteral("MD5"), md5}});
        if (!sha1.isEmpty())
            entries.append(QJsonObject{{QStringLiteral("SHA1"), sha1}});
    }
    if (!entries.isEmpty())
        sendPropertyReply(args.at(0), entries, path, args.value(3));
    return 0;
}

} // namespace glim_helper
