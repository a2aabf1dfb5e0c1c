#pragma once
// A plug-in ZIP reader's listing and unpacking, each waited for to its end, for the reader's test classes.

#include "plugins/pluginzipreader.h"

#include <QByteArray>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QTest>

namespace ziptest {

inline const QByteArray kManifest = R"({"schema_version":1,"id":"demo","name":"Demo","command":"bin/tool"})";

struct Outcome {
    bool ok = false;
    QString error;
    glim_plugin::ZipInventory inventory;
    int cancelled = 0;
};

// An empty file named as an archive, for a stand-in 7-Zip that answers whatever it is given; empty on failure.
inline QString standInArchive(const QString& dir)
{
    QFile zip(dir + QStringLiteral("/p.zip"));
    if (!zip.open(QIODevice::WriteOnly))
        return QString();
    zip.close();
    return zip.fileName();
}

inline Outcome inspect(glim_plugin::PluginZipReader& reader, const QString& zip)
{
    using glim_plugin::PluginZipReader;
    QSignalSpy inspected(&reader, &PluginZipReader::inspected);
    QSignalSpy failed(&reader, &PluginZipReader::failed);
    QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
    reader.readInventory(zip);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(inspected.size() + failed.size() + cancelled.size() > 0, 60000); }();
    Outcome o;
    o.ok = inspected.size() == 1 && failed.isEmpty();
    o.error = failed.isEmpty() ? QString() : failed.first().first().toString();
    if (o.ok)
        o.inventory = inspected.first().first().value<glim_plugin::ZipInventory>();
    o.cancelled = int(cancelled.size());
    return o;
}

inline Outcome extract(glim_plugin::PluginZipReader& reader, const QString& zip, const glim_plugin::ZipInventory& inv,
                       const QString& root, const QString& dir)
{
    using glim_plugin::PluginZipReader;
    QSignalSpy extracted(&reader, &PluginZipReader::extracted);
    QSignalSpy failed(&reader, &PluginZipReader::failed);
    reader.extract(zip, inv, glim_plugin::PackagePath::withFields(root, dir));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(extracted.size() + failed.size() > 0, 60000); }();
    Outcome o;
    o.ok = extracted.size() == 1 && failed.isEmpty();
    o.error = failed.isEmpty() ? QString() : failed.first().first().toString();
    return o;
}

} // namespace ziptest
