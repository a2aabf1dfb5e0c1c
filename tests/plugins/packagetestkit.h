#pragma once
// Package folders on disk for the deployer, scan and cleaner tests.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <sys/stat.h>

namespace packagetest {

inline QByteArray manifest(const QString& id, const QString& name = QStringLiteral("Demo"),
                           const QString& version = QStringLiteral("1.0"))
{
    return QJsonDocument(QJsonObject{{"schema_version", 1},
                                     {"id", id},
                                     {"name", name},
                                     {"version", version},
                                     {"backend", "process"},
                                     {"capabilities", QJsonArray{"preview"}},
                                     {"extensions", QJsonArray{"txt"}},
                                     {"command", "bin/tool"}})
        .toJson();
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A package folder with its manifest, a command file and a nested data file; returns the manifest's path.
inline QString makePackage(const QString& folder, const QString& id)
{
    writeFile(folder + "/bin/tool", "#!/bin/sh\n");
    // The loader resolves the manifest's command: it must be there and executable.
    QFile::setPermissions(folder + "/bin/tool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(folder + "/data/deep/file.txt", "data");
    writeFile(folder + "/plugin.json", manifest(id));
    return folder + "/plugin.json";
}

// The permission bits as the file system holds them (st_mode & 07777).
inline int permissionBits(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace packagetest
