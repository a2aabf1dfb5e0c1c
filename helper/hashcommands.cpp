#include "hashcommands.h"

#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cstdio>

namespace helper {
namespace {

constexpr qint64 kBlockSize = 64 * 1024;
constexpr std::uint64_t kPropertyDataId = 6600;

void say(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
    qDebug().noquote() << "[helper]" << text;
}

void appendEntry(QJsonArray& entries, const QString& label, const QString& text, const QString& plain)
{
    entries.append(QJsonObject{{label, text}});
    if (text != plain)
        entries.append(QJsonObject{{label + QStringLiteral("[ext]"), plain}});
}

} // namespace

QJsonArray fileDigestEntries(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    QByteArray block;
    while (true) {
        block = f.read(kBlockSize);
        if (block.isEmpty())
            break;
        md5.addData(block);
        sha1.addData(block);
    }
    if (f.error() != QFileDevice::NoError)
        return {};
    QJsonArray entries;
    const QString m = QString::fromLatin1(md5.result().toHex());
    const QString s = QString::fromLatin1(sha1.result().toHex());
    if (!m.isEmpty())
        entries.append(QJsonObject{{QStringLiteral("MD5"), m}});
    if (!s.isEmpty())
        entries.append(QJsonObject{{QStringLiteral("SHA1"), s}});
    return entries;
}

QJsonArray folderStatisticsEntries(const QString& path)
{
    qint64 bytes = 0;
    qint64 folders = 0;
    qint64 files = 0;
    // Links are counted as entries but never followed, so a loop cannot run forever.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isDir() && !fi.isSymLink()) {
            ++folders;
        } else {
            ++files;
            if (!fi.isSymLink())
                bytes += fi.size();
        }
    }
    const QLocale locale = QLocale::system();
    QJsonArray entries;
    appendEntry(entries, QStringLiteral("Total Size"), locale.formattedDataSize(bytes, 2), QString::number(bytes));
    appendEntry(entries, QStringLiteral("Folder Count"), locale.toString(folders), QString::number(folders));
    appendEntry(entries, QStringLiteral("File Count"), locale.toString(files), QString::number(files));
    return entries;
}

int runHashCommand(const QStringList& args)
{
    if (args.size() < 3) {
        say(QStringLiteral("Not enough arguments provided."));
        return -1;
    }
    const QString index = args.at(0);
    const int command = args.at(1).toInt();
    const QString path = args.at(2);
    const QFileInfo fi(path);
    QJsonArray entries;
    if (command == FileDigests) {
        if (!fi.isFile()) {
            say(QStringLiteral("not a file"));
            return -1;
        }
        entries = fileDigestEntries(path);
    } else {
        if (!fi.isDir()) {
            say(QStringLiteral("not a dir"));
            return -1;
        }
        entries = folderStatisticsEntries(path);
    }
    if (entries.isEmpty()) {
        say(QStringLiteral("empty data"));
        return 0;
    }

    glim::platform::WindowHandle target = 0;
    const QString reply = args.value(3);
    if (reply.isEmpty()) {
        target = glim::platform::findWindow("GlimWindowClass");
    } else {
        bool ok = false;
        target = reply.toULongLong(&ok);
        if (!ok || !glim::platform::isWindow(target)) {
            say(QStringLiteral("no reply window ") + reply);
            return 0;
        }
    }
    if (!target) {
        say(QStringLiteral("no reply window"));
        return 0;
    }
    const QJsonObject obj{{QStringLiteral("window_index"), index},
                          {QStringLiteral("input"), path},
                          {QStringLiteral("property_data"), entries}};
    const QByteArray bytes = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    const glim::platform::SendResult r = glim::platform::sendMessage(
        target, glim::platform::WM_COPYDATA, 0, kPropertyDataId, std::string_view(bytes.constData(), bytes.size()));
    say(QStringLiteral("SendMessage WM_COPYDATA %1 %2")
            .arg(target)
            .arg(r.ok() ? QString::number(r.result) : QString::fromStdString(r.errorText)));
    return 0;
}

} // namespace helper
