#pragma once
// Unpacks a listed plug-in ZIP into a package folder in one blocking call, made on a pool thread: 7-Zip runs there
// through the one runner, with "--" before the paths and a time limit, its output read there in short slices and
// cut at the listed sizes into the destinations, each file held to its listed size and CRC-32 and never written
// through a link. One run for the whole archive when every file has a listed CRC, else one run per file. That one run
// may have been started while the archive was inspected (ZipStandby).

#include "plugins/pluginpackagestore.h"
#include "plugins/pluginzipreader.h"

#include <QFuture>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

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

// The whole-archive run of an archive being inspected, started with the inspection so that its unpacking finds 7-Zip
// started and its first output waiting. Nothing of that output is read before an unpacking takes the run over (and
// has planned every destination, as for any run); dropped, or not taken over within its wait, 7-Zip is ended. The wait
// is a quarter of the run's time limit, at most kMaxWaitMs, and the run's limit is the unpacking's plus the wait.
class ZipStandby {
public:
    static constexpr int kMaxWaitMs = 10000;
    static int waitMs(int runLimitMs) { return qMin(kMaxWaitMs, runLimitMs / 4); }

    // Starts it on a pool thread.
    static std::shared_ptr<ZipStandby> start(const QString& program, const QString& zipPath, int runLimitMs);
    // The unpacking's result once taken over, else Cancelled.
    QFuture<ZipExtractionResult> result() const { return m_result; }
    // Hands it the unpacking (of the same archive, an inventory that unpacksInOneRun); false when it has ended or
    // been dropped, and the caller unpacks as usual.
    bool takeOver(const ZipExtractionRequest& request);
    // Ends it unless an unpacking has taken it over.
    void drop();
    // Shared with the reader once taken over.
    ZipExtractionControl& control() { return m_control; }
    // On its own thread, once 7-Zip runs: the unpacking's inventory, target and hook; false when dropped or none came
    // within the wait.
    bool waitForUnpacking(ZipExtractionRequest* request);

private:
    enum class State { Waiting, Taken, Dropped };
    QString m_zipPath;
    int m_waitMs = 0;
    ZipExtractionControl m_control;
    QMutex m_mutex;
    QWaitCondition m_arrived;
    State m_state = State::Waiting;
    ZipExtractionRequest m_request;
    QFuture<ZipExtractionResult> m_result;
};

} // namespace glim_plugin
