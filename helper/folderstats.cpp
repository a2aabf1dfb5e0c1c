#include "folderstats.h"

#include "propertyreply.h"

#include "platform/core/fileaccess.h"
#include "platform/folderwalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>

#include <cstdio>

namespace glim_helper {

namespace {

void appendEntry(QJsonArray& entries, const QString& label, const QString& text, const QString& plain)
{
    entries.append(QJsonObject{{label, text}});
    if (text != plain)
        entries.append(QJsonObject{{label + QStringLiteral("[ext]"), plain}});
}

} // namespace

QJsonArray folderStatsEntries(std::uint64_t total, std::uint64_t folders, std::uint64_t files, std::uint64_t unreadable)
{
    const QLocale locale = QLocale::system();
    QJsonArray entries;
    appendEntry(entries, QStringLiteral("Total Size"),
                locale.formattedDataSize(qint64(total), 2, QLocale::DataSizeIecFormat), QString::number(total));
    appendEntry(entries, QStringLiteral("Folder Count"), locale.toString(qulonglong(folders)),
                QString::number(folders));
    appendEntry(entries, QStringLiteral("File Count"), locale.toString(qulonglong(files)), QString::number(files));
    if (unreadable != 0)
        appendEntry(entries, QStringLiteral("Unreadable Folders"), locale.toString(qulonglong(unreadable)),
                    QString::number(unreadable));
    return entries;
}

QJsonArray unreadableFolderEntries(const QString& reason)
{
    const QString text = QStringLiteral("Could not be read (%1)").arg(reason);
    QJsonArray entries;
    for (const char* label : {"Total Size", "Folder Count", "File Count"})
        entries.append(QJsonObject{{QString::fromLatin1(label), text}});
    return entries;
}

bool volumeRootSize(const QString& path, std::uint64_t* total)
{
    // "/" is the root here; it ends with a separator in its native form like a drive root does.
    const QFileInfo info(path);
    if (!info.isDir() || !QDir::toNativeSeparators(path).endsWith(QDir::separator()) || !QDir(path).isRoot())
        return false;
    return glim::platform::volumeCapacity(path, total);
}

int walkFolder(const QString& path, std::uint64_t* total, std::uint64_t* folders, std::uint64_t* files,
               std::uint64_t* unreadable)
{
    QString folder = path;
    if (!folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!QDir(folder).exists()) {
        std::fprintf(stderr, "Directory not found: %s\n", folder.toUtf8().constData());
        return 0;
    }
    const QString absolute = QDir(folder).absolutePath();
    if (volumeRootSize(absolute, total)) {
        if (folders)
            *folders = 0;
        if (files)
            *files = 0;
        return 0;
    }
    glim::platform::FolderTotals counted;
    if (!glim::platform::walkFolderTree(folder, &counted))
        return counted.error;
    *total = counted.bytes;
    if (folders)
        *folders = counted.folders;
    if (files)
        *files = counted.files;
    if (unreadable)
        *unreadable = counted.unreadable;
    return 0;
}

int collectFolderStats(const QStringList& args)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "Not enough arguments provided.\n");
        return 0;
    }
    const QString path = args.at(2);
    if (!QFileInfo(path).isDir()) {
        std::printf("not a dir\n");
        std::fflush(stdout);
        return 0;
    }
    std::uint64_t total = 0;
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t unreadable = 0;
    // A folder that can't be listed has no figures: zeros would say it is empty.
    const int error = walkFolder(path, &total, &folders, &files, &unreadable);
    const QJsonArray entries =
        error != 0 ? unreadableFolderEntries(QString::fromStdString(glim::platform::systemErrorText(error)))
                   : folderStatsEntries(total, folders, files, unreadable);
    sendPropertyReply(args.at(0), entries, path, args.value(3));
    return 0;
}

} // namespace glim_helper
