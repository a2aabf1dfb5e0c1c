#pragma once
// A started ArchiveListing, shared between its thread and the worker that takes its results. The listing may run
// before any worker asks for it (the archive the program was started with is listed before its window is set up):
// what it sends before a worker attaches is kept and handed over at the attach. Cancelling deletes the listing on
// its own thread, which cancels its 7-Zip run; nobody waits for it.

#include "viewers/dirs/archive/archivelisting.h"

#include <QDateTime>
#include <QMutex>
#include <QPointer>

#include <memory>
#include <optional>

class ArchiveWorker;
class GlimThread;

class ArchiveListingHandle {
public:
    // Starts the listing on a thread of its own; callable from any thread. An early one makes its icons only once
    // attached (the program has its icon theme by then).
    static std::shared_ptr<ArchiveListingHandle> start(const ArchiveListingOptions& options, bool early = false);
    ~ArchiveListingHandle();

    const ArchiveListingOptions& options() const { return opts; }
    // An early listing's archive file size and modification time when it started.
    qint64 fileSize() const { return size; }
    const QDateTime& fileModified() const { return modified; }

    // From now on the results go to `receiver` (posted to it, with `generation`), the ones already in first. Called
    // on the receiver's thread.
    void attach(ArchiveWorker* receiver, quint64 generation);
    // Nothing more goes to anyone; the listing goes, its run cancelled. Called on any thread, once or more.
    void cancel();

private:
    explicit ArchiveListingHandle(const ArchiveListingOptions& options);
    void onListed(const ArchiveListingResult& result);
    void onIcons(const QHash<QString, QIcon>& icons);
    void onEnded();
    void postListed();
    void postIcons();
    void postEnded();

    const ArchiveListingOptions opts;
    qint64 size = -1;
    QDateTime modified;

    QMutex mutex; // guards everything below
    ArchiveWorker* receiver = nullptr;
    quint64 gen = 0;
    bool iconsHeld = false;
    std::optional<ArchiveListingResult> listed;
    std::optional<QHash<QString, QIcon>> icons;
    bool ended = false;
    ArchiveListing* listing = nullptr; // deleted only through cancel, so good until then
    QPointer<GlimThread> thread;       // ends once the listing is deleted
};

// The one listing started early for the archive the program was started with. Another early start replaces it; an
// unclaimed one is cancelled after a short while.
namespace glim_dirs::early_archive_listing {

inline constexpr int kUnclaimedMs = 5000;

void start(const ArchiveListingOptions& options);
// The early listing of options.path when it is the same file still (size and modification time) and was started
// with the same options; it is no longer early then. Otherwise null, and any early listing is cancelled.
std::shared_ptr<ArchiveListingHandle> claim(const ArchiveListingOptions& options);
// Whether one is held (tests).
bool isHeld();

} // namespace glim_dirs::early_archive_listing
