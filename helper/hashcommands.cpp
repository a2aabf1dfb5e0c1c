#include "hashcommands.h"

#include "propertyreply.h"

#include "platform/core/files.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace glim_helper {

namespace {

constexpr qint64 kBlockSize = 64 * 1024;
// What a file the kernel makes as it is read may give before its digest is given up: as much as the text viewer
// shows of one. /proc/self/pagemap, for one, would give hundreds of gigabytes.
constexpr qint64 kMadeOnReadLimit = 8 * 1024 * 1024;

// Reads the file once, in 64 KiB blocks, and feeds every block to each digest. False on an open or read error, and for
// a file the kernel makes as it is read when reading it may wait or take what it gives from another reader (the
// kernel's log, a tracing file) or when it gives more than the bound.
bool digestFile(const QString& path, QCryptographicHash* first, QCryptographicHash* second)
{
    const glim::platform::OpenedFile opened =
        glim::platform::openRegularFileForRead(QFile::encodeName(path).toStdString());
    if (opened.handle < 0)
        return false;
    QFile file;
    if (!file.open(opened.handle, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        glim::platform::closeFile(opened.handle);
        return false;
    }
    const glim::platform::MadeOnRead made = glim::platform::madeOnRead(opened.handle);
    if (made == glim::platform::MadeOnRead::NotRead)
        return false;
    const qint64 limit = made == glim::platform::MadeOnRead::ReadOnce ? kMadeOnReadLimit : -1;
    QByteArray block(kBlockSize, Qt::Uninitialized);
    qint64 total = 0;
    // Read until the read itself reports the end: a file of /proc says it is empty and still has content, and a
    // failing read is an error, not an end.
    while (true) {
        const qint64 n = file.read(block.data(), kBlockSize);
        if (n < 0 || (n == 0 && file.error() != QFileDevice::NoError))
            return false;
        if (n == 0)
            break;
        total += n;
        if (limit >= 0 && total > limit)
            return false;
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
