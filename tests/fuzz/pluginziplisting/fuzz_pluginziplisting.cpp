// Fuzz target: one 7-Zip technical listing of a plug-in ZIP through the inventory parser; an accepted inventory must
// hold only checked, relative, distinct paths and exactly one manifest inside its root folder.
#include "plugins/pluginzipreader.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glim_plugin::ZipInventory inventory;
    QString error;
    const QByteArray listing(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!glim_plugin::PluginZipReader::parseInventory(listing, &inventory, &error)) {
        if (error.isEmpty() || !inventory.entries.isEmpty())
            std::abort();
        return 0;
    }
    QSet<QString> seen;
    quint64 total = 0;
    for (const glim_plugin::ZipEntry& e : std::as_const(inventory.entries)) {
        QString again;
        if (!glim_plugin::PluginZipReader::validateEntryName(e.relativePath, &again, nullptr) ||
            again != e.relativePath || e.relativePath.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            std::abort();
        if (seen.contains(e.relativePath.toCaseFolded()))
            std::abort();
        seen.insert(e.relativePath.toCaseFolded());
        if (!e.isDirectory)
            total += e.size;
        if (!inventory.rootFolder.isEmpty() && e.relativePath.section(QLatin1Char('/'), 0, 0) != inventory.rootFolder)
            std::abort();
    }
    if (inventory.entries.size() > glim_plugin::PluginZipReader::kMaxEntries ||
        total > glim_plugin::PluginZipReader::kMaxTotalBytes || inventory.manifestPath.isEmpty())
        std::abort();
    return 0;
}
