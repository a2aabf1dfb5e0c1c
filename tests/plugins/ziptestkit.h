#pragma once
// Makes plug-in ZIPs for the package tests with python3's zipfile (names and modes as given, nothing normalised)
// or with zip(1) (stored links, encryption), and stand-ins for 7-Zip written as shell scripts.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace ziptest {

struct Entry {
    QString name;
    QByteArray data;
    int mode = 0; // full st_mode (type and permission bits); 0: zipfile's default
    qint64 repeat = 1;
};

inline bool run(const QString& program, const QStringList& args, const QString& workDir = {})
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStandardPaths::findExecutable(program), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool makeZip(const QString& zipPath, const QList<Entry>& entries)
{
    QJsonArray spec;
    for (const Entry& e : entries)
        spec.append(QJsonObject{{"name", e.name},
                                {"data", QString::fromLatin1(e.data.toBase64())},
                                {"mode", e.mode},
                                {"repeat", double(e.repeat)}});
    const QString listPath = zipPath + QStringLiteral(".json");
    QFile f(listPath);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(spec).toJson());
    f.close();
    const QString script = QStringLiteral("import sys,json,zipfile,base64\n"
                                          "entries=json.load(open(sys.argv[2]))\n"
                                          "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                                          "  for e in entries:\n"
                                          "    zi=zipfile.ZipInfo(e['name'])\n"
                                          "    zi.compress_type=zipfile.ZIP_DEFLATED\n"
                                          "    if e['mode']: zi.external_attr=e['mode']<<16\n"
                                          "    z.writestr(zi, base64.b64decode(e['data'])*int(e['repeat']))\n");
    return run(QStringLiteral("python3"), {QStringLiteral("-c"), script, zipPath, listPath});
}

// The CRC-32 of data as 7-Zip's listing prints it ("352441C2" for "abc").
inline QString crc32Hex(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return QStringLiteral("%1").arg(~crc, 8, 16, QLatin1Char('0')).toUpper();
}

// A stand-in for 7-Zip: `body` is a POSIX shell script body; $1 is the command ("l" or "x").
inline QString makeStandIn(const QString& folder, const QString& body)
{
    const QString path = QDir(folder).filePath(QStringLiteral("fake7z"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace ziptest
