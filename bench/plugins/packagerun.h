// The package work the package benchmark times, shared by its own process and the fresh one it starts
// (bench_packages_once): the reader run to its end, and a package copy.
#pragma once

#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginzipreader.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <cstdio>

namespace glim_bench {

// Runs `reader` to its end: inspection, then extraction when `target` is given. False on failure.
inline bool unpack(glim_plugin::PluginZipReader& reader, const QString& zip, const QString& target)
{
    QEventLoop loop;
    bool ok = false;
    bool ended = false;
    const auto connections = {
        QObject::connect(&reader, &glim_plugin::PluginZipReader::failed, &loop,
                         [&](const QString& e) {
                             std::fprintf(stderr, "%s\n", qPrintable(e));
                             ended = true;
                             loop.quit();
                         }),
        QObject::connect(&reader, &glim_plugin::PluginZipReader::inspected, &loop,
                         [&](const glim_plugin::ZipInventory& inventory) {
                             if (target.isEmpty()) {
                                 ok = ended = true;
                                 loop.quit();
                                 return;
                             }
                             reader.extract(zip, inventory,
                                            glim_plugin::PackagePath::withFields(QFileInfo(target).absolutePath(),
                                                                                 target));
                         }),
        QObject::connect(&reader, &glim_plugin::PluginZipReader::extracted, &loop, [&] {
            ok = ended = true;
            loop.quit();
        })};
    // A file that can't be read fails at once, before the loop would run.
    reader.readInventory(zip);
    if (!ended)
        loop.exec();
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);
    return ok;
}

inline bool unpack(const QString& zip, const QString& target)
{
    glim_plugin::PluginZipReader reader;
    return unpack(reader, zip, target);
}

// One package copy into `target`, emptied first.
inline bool copyPackage(const QString& source, const QString& target)
{
    QDir(target).removeRecursively();
    QString error;
    if (!PluginPackageDeployer::copyPackageTree(source, target, {}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace glim_bench
