#include "viewers/dirs/archive/archivelistinghandle.h"

#include "utilities/glimthread.h"
#include "viewers/dirs/archive/archiveworker.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/earlyslot.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

ArchiveListingHandle::ArchiveListingHandle(const ArchiveListingOptions& options) : opts(options) {}

ArchiveListingHandle::~ArchiveListingHandle()
{
    cancel();
}

std::shared_ptr<ArchiveListingHandle> ArchiveListingHandle::start(const ArchiveListingOptions& options, bool early)
{
    std::shared_ptr<ArchiveListingHandle> h(new ArchiveListingHandle(options));
    auto* l = new ArchiveListing(options);
    if (early) {
        // What a later taker compares with (only early listings are taken by others).
        const QFileInfo info(options.path);
        if (info.exists()) {
            h->size = info.size();
            h->modified = info.lastModified();
        }
        l->holdIcons();
        h->iconsHeld = true;
    }
    auto* t = new GlimThread;
    // The thread object goes from the application's thread once it has finished, whoever started it.
    if (QCoreApplication* app = QCoreApplication::instance(); app && t->thread() != app->thread())
        t->moveToThread(app->thread());
    QObject::connect(l, &QObject::destroyed, t, &QThread::quit, Qt::DirectConnection);
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    // Called on the listing's thread, while the handle may go on another.
    const std::weak_ptr<ArchiveListingHandle> weak = h;
    QObject::connect(
        l, &ArchiveListing::sigListed, l,
        [weak](const ArchiveListingResult& r) {
            if (const auto s = weak.lock())
                s->onListed(r);
        },
        Qt::DirectConnection);
    QObject::connect(
        l, &ArchiveListing::sigIcons, l,
        [weak](const QHash<QString, QIcon>& i) {
            if (const auto s = weak.lock())
                s->onIcons(i);
        },
        Qt::DirectConnection);
    QObject::connect(
        l, &ArchiveListing::sigEnded, l,
        [weak] {
            if (const auto s = weak.lock())
                s->onEnded();
        },
        Qt::DirectConnection);
    h->listing = l;
    h->thread = t;
    l->moveToThread(t);
    t->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(
        l, [l] { l->start(); }, Qt::QueuedConnection);
    return h;
}

void ArchiveListingHandle::cancel()
{
    ArchiveListing* l = nullptr;
    QPointer<GlimThread> t;
    {
        QMutexLocker lock(&mutex);
        receiver = nullptr;
        l = std::exchange(listing, nullptr);
        t = std::exchange(thread, nullptr);
    }
    if (!l)
        return;
    // Nothing reaches this handle any more: its calls from the listing find no receiver, or no handle.
    QObject::disconnect(l, nullptr, l, nullptr);
    // A sort or the icons in progress stop early.
    if (t)
        t->requestInterruption();
    // Deleted on its own thread, which cancels its run (the runner kills 7-Zip) and then ends.
    l->deleteLater();
}

void ArchiveListingHandle::attach(ArchiveWorker* r, quint64 generation)
{
    QMutexLocker lock(&mutex);
    receiver = r;
    gen = generation;
    if (ArchiveListing* l = listing; l && std::exchange(iconsHeld, false))
        QMetaObject::invokeMethod(
            l, [l] { l->releaseIcons(); }, Qt::QueuedConnection);
    if (listed)
        postListed();
    if (icons)
        postIcons();
    if (ended)
        postEnded();
}

// The receiver is alive while attached: it cancels (under the same lock) before it goes, and what is posted to it
// goes with it.
void ArchiveListingHandle::postListed()
{
    if (ArchiveWorker* w = receiver)
        QMetaObject::invokeMethod(
            w, [w, g = gen, r = *listed] { w->takeListed(g, r); }, Qt::QueuedConnection);
}

void ArchiveListingHandle::postIcons()
{
    if (ArchiveWorker* w = receiver)
        QMetaObject::invokeMethod(
            w, [w, g = gen, i = *icons] { w->takeIcons(g, i); }, Qt::QueuedConnection);
}

void ArchiveListingHandle::postEnded()
{
    if (ArchiveWorker* w = receiver)
        QMetaObject::invokeMethod(
            w, [w, g = gen] { w->takeEnded(g); }, Qt::QueuedConnection);
}

void ArchiveListingHandle::onListed(const ArchiveListingResult& result)
{
    QMutexLocker lock(&mutex);
    listed = result;
    postListed();
}

void ArchiveListingHandle::onIcons(const QHash<QString, QIcon>& bySuffix)
{
    QMutexLocker lock(&mutex);
    icons = bySuffix;
    postIcons();
}

void ArchiveListingHandle::onEnded()
{
    QMutexLocker lock(&mutex);
    ended = true;
    postEnded();
}

namespace glim_dirs::early_archive_listing {
namespace {
EarlySlot<ArchiveListingHandle>& slot()
{
    static EarlySlot<ArchiveListingHandle> s;
    return s;
}
} // namespace

void start(const ArchiveListingOptions& options)
{
    slot().hold(ArchiveListingHandle::start(options, true), kUnclaimedMs);
}

std::shared_ptr<ArchiveListingHandle> claim(const ArchiveListingOptions& options)
{
    const std::shared_ptr<ArchiveListingHandle> h = slot().take();
    if (!h)
        return nullptr;
    const ArchiveListingOptions& o = h->options();
    const QFileInfo info(options.path);
    const bool same = QFileInfo(o.path).absoluteFilePath() == info.absoluteFilePath() && o.program == options.program &&
                      o.timeLimitMs == options.timeLimitMs && o.outputLimit == options.outputLimit &&
                      o.sortColumn == options.sortColumn && o.iconsAfterRows == options.iconsAfterRows &&
                      info.exists() && info.size() == h->fileSize() && info.lastModified() == h->fileModified();
    if (!same) {
        qCDebug(lcDir) << "[dir]"
                       << "early listing not for this file, cancelled";
        h->cancel();
        return nullptr;
    }
    return h;
}

bool isHeld()
{
    return slot().inspect([](const auto& h) { return bool(h); });
}

} // namespace glim_dirs::early_archive_listing
