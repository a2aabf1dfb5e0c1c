#pragma once
// Unpacks a listed plug-in ZIP into a package folder in one blocking call, made on a pool thread: 7-Zip runs there
// through the one runner, with "--" before the paths and a time limit, its output read there in short slices and
// cut at the listed sizes into the destinations, each file held to its listed size and CRC-32 and never written
// through a link. One run for the whole archive when every file has a listed CRC, else one run per file.

#include "plugins/pluginpackagestore.h"
#include "plugins/pluginzipreader.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace glim_plugin {

// Shared by a reader and its extraction's worker, so that the worker never touches the reader, which may be gone.
struct ZipExtractionControl {
    std::atomic_bool cancelled{false};
    // Set with `cancelled` when the reader is gone: no one hears the end, so the worker removes the files and
    // folders it made, and the package folder if that leaves it empty.
    std::atomic_bool orphaned{false};
};

struct ZipExtractionRequest {
    QString program;
    QString zipPath;
    ZipInventory inventory;
    PackagePath target;
    int runLimitMs = 120000;
    std::function<void(const QString& path)> fileHook;
};

struct ZipExtractionResult {
    enum class End { Done, Failed, Cancelled };
    End end = End::Failed;
    QString error;
};

// The arguments that have 7-Zip write the archive's files (or only `entry`'s) to standard output.
QStringList sevenZipOutputArguments(const QString& zipPath, const QString& entry = {});

// Returns Cancelled as soon as a slice sees the cancel, once the killed run has ended; the files written so far stay
// (unless orphaned) for the caller to remove, as after a failure.
ZipExtractionResult extractZip(const ZipExtractionRequest& request, const ZipExtractionControl& control);

// Every file of the inventory carries a listed CRC (and there is one): the whole archive comes out of one run, named
// by nothing. The listing is the whole archive, so the output is exactly its files in listing order, each held to
// its size and CRC. Else each file has a run of its own, so that its size alone decides.
bool unpacksInOneRun(const ZipInventory& inventory);

} // namespace glim_plugin
