/*
 * Keeps one listing going at a time. run() abandons the previous listing, claims the early one or
 * starts a new one, and attaches this worker under the current generation number. Answers come
 * back through the take slots, which compare that number, so events still queued from an abandoned
 * listing change nothing. A listing with a tree keeps its handle after sigFinished, for the icons,
 * until takeEnded().
 */
#include "viewers/dirs/archive/archiveworker.h"

#include "viewers/dirs/archive/archivelistinghandle.h"
#include "viewers/dirs/dirslog.h"

ArchiveWorker::ArchiveWorker(QObject* parent) : AbstractWorker(parent)
{
    registerNodeMetaTypes();
    qRegisterMetaType<ArchiveListingResult>();
}

ArchiveWorker::~ArchiveWorker()
{
    dropListing();
}

void ArchiveWorker::run()
{
    dropListing();
    ++generation; // whatever an earlier listing already sent reports to nobody
    infoRows.clear();
    complete = true;
    lastError.clear();

    ArchiveListingOptions options;
    options.path = m_path;
    options.program = programPath;
    options.timeLimitMs = timeLimitMs;
    options.outputLimit = outputLimit;
    options.sortColumn = sortColumn;
    options.iconsAfterRows = iconsAfterRows;
    listing = glim_dirs::early_archive_listing::claim(options);
    if (listing)
        qCDebug(lcDir) << "[dir]"
                       << "early listing taken";
    else
        listing = ArchiveListingHandle::start(options);
    // Everything comes queued: the receiver of sigFinished may delete this worker, which then returns at once.
    listing->attach(this, generation);
}

void ArchiveWorker::dropListing()
{
    // The member is emptied before cancel() runs, and the local pointer keeps the handle alive
    // through the call; a second call finds null and does nothing.
    if (const std::shared_ptr<ArchiveListingHandle> l = std::exchange(listing, nullptr))
        l->cancel();
}

void ArchiveWorker::takeListed(quint64 gen, const ArchiveListingResult& result)
{
    if (gen != generation)
        return;
    qCDebug(lcDir) << "[dir]"
                   << "listed" << result.root.data();
    // Stored before either emit, so that a slot on sigFinished already reads this listing's
    // values.
    infoRows = result.info;
    complete = result.complete;
    lastError = result.error;
    if (!result.root) {
        dropListing();
        emit sigFinished(QVariant());
        return;
    }
    emit sigFinished(QVariant::fromValue(result.root));
}

void ArchiveWorker::takeIcons(quint64 gen, const QHash<QString, QIcon>& icons)
{
    if (gen == generation)
        emit sigIcons(icons);
}

void ArchiveWorker::takeEnded(quint64 gen)
{
    if (gen == generation)
        dropListing();
}
