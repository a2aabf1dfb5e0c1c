#include "viewers/dirs/folder/earlyfolderreading.h"

#include "utilities/glimthread.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirviewerbase.h"
#include "viewers/dirs/earlyslot.h"
#include "viewers/dirs/folder/folderdatareader.h"
#include "viewers/dirs/folder/folderworker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <utility>

EarlyFolderReading::EarlyFolderReading(const QString& path, TreeModelCol sortColumn)
    : folderPath(path), sort(sortColumn)
{
}

EarlyFolderReading::~EarlyFolderReading()
{
    cancel();
}

std::shared_ptr<EarlyFolderReading> EarlyFolderReading::start(const QString& path, TreeModelCol sort)
{
    std::shared_ptr<EarlyFolderReading> h(new EarlyFolderReading(path, sort));
    // Before the reading: a change while it runs makes the stamp differ from the folder's at the claim.
    h->folderStamp = glim::platform::folderStamp(path);
    // Off the interface thread the generic icon is another one (and its theme's look-up takes milliseconds).
    auto* r = new FolderDataReader(path, sort, nullptr, FolderDataReader::GenericIcon::Left);
    h->git = r->showsGitStatus();
    r->setIconsAfterRows(true);
    r->holdIcons();
    auto* t = new GlimThread;
    // The thread object goes from the application's thread once it has finished, whoever started it.
    if (QCoreApplication* app = QCoreApplication::instance(); app && t->thread() != app->thread())
        t->moveToThread(app->thread());
    QObject::connect(r, &QObject::destroyed, t, &QThread::quit, Qt::DirectConnection);
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    QObject::connect(t, &QThread::started, r, &FolderDataReader::run, Qt::DirectConnection);
    // Called on the reader's thread, while the handle may go on another.
    const std::weak_ptr<EarlyFolderReading> weak = h;
    QObject::connect(
        r, &FolderDataReader::sigDone, r,
        [weak](const QString&, const QString& err, const NodeFolderPtr& node) {
            if (const auto s = weak.lock())
                s->onDone(err, node);
        },
        Qt::DirectConnection);
    QObject::connect(
        r, &FolderDataReader::sigIcons, r,
        [weak](const QString&, const QHash<QString, QIcon>& i) {
            if (const auto s = weak.lock())
                s->onIcons(i);
        },
        Qt::DirectConnection);
    QObject::connect(
        r, &QObject::destroyed, r,
        [weak] {
            if (const auto s = weak.lock()) {
                QMutexLocker lock(&s->mutex);
                s->reader = nullptr;
            }
        },
        Qt::DirectConnection);
    h->reader = r;
    h->thread = t;
    r->moveToThread(t);
    t->start(QThread::InheritPriority);
    return h;
}

void EarlyFolderReading::cancel()
{
    QMutexLocker lock(&mutex);
    receiver = nullptr;
    FolderDataReader* r = std::exchange(reader, nullptr);
    const QPointer<GlimThread> t = std::exchange(thread, nullptr);
    if (!r)
        return;
    // The reading stops at its next check; a reader waiting to make its icons makes none and goes. Under the lock:
    // the reader's destruction waits for it before it tells this handle.
    if (t)
        t->requestInterruption();
    QMetaObject::invokeMethod(
        r, [r] { r->releaseIcons(); }, Qt::QueuedConnection);
}

bool EarlyFolderReading::hasRows()
{
    QMutexLocker lock(&mutex);
    return done.has_value();
}

void EarlyFolderReading::attach(FolderWorker* r)
{
    QMutexLocker lock(&mutex);
    receiver = r;
    if (FolderDataReader* fr = reader)
        QMetaObject::invokeMethod(
            fr, [fr] { fr->releaseIcons(); }, Qt::QueuedConnection);
    if (done)
        postDone();
    if (icons)
        postIcons();
}

void EarlyFolderReading::onDone(const QString& err, const NodeFolderPtr& node)
{
    QMutexLocker lock(&mutex);
    done.emplace(err, node);
    postDone();
}

void EarlyFolderReading::onIcons(const QHash<QString, QIcon>& i)
{
    QMutexLocker lock(&mutex);
    icons = i;
    postIcons();
}

// The receiver is alive while attached: it cancels (under the same lock) before it goes, and what is posted to it
// goes with it.
void EarlyFolderReading::postDone()
{
    if (FolderWorker* w = receiver)
        QMetaObject::invokeMethod(
            w, [w, p = folderPath, d = *done] { w->takeEarlyRows(p, d.first, d.second); }, Qt::QueuedConnection);
}

void EarlyFolderReading::postIcons()
{
    if (FolderWorker* w = receiver)
        QMetaObject::invokeMethod(
            w, [w, p = folderPath, i = *icons] { w->takeEarlyIcons(p, i); }, Qt::QueuedConnection);
}

namespace glim_dirs::early_folder_reading {
namespace {
EarlySlot<EarlyFolderReading>& slot()
{
    static EarlySlot<EarlyFolderReading> s;
    return s;
}
} // namespace

void start(const QString& path)
{
    const glim::platform::FolderStamp now = glim::platform::folderStamp(path);
    if (!now.ok || now.modifiedNs / 1000000 > QDateTime::currentMSecsSinceEpoch() - kSettledMs) {
        qCDebug(lcDir) << "[dir]"
                       << "no early folder reading, the folder changed just now or is none" << path;
        return;
    }
    slot().hold(EarlyFolderReading::start(path, DirViewerBase::storedSortOption()), kUnclaimedMs);
}

std::shared_ptr<EarlyFolderReading> claim(const QString& path, TreeModelCol sort, bool showGitStatus)
{
    const std::shared_ptr<EarlyFolderReading> h = slot().take();
    if (!h)
        return nullptr;
    const bool same = h->path() == path && h->sortColumn() == sort && h->showsGitStatus() == showGitStatus &&
                      h->stamp().ok && glim::platform::folderStamp(path) == h->stamp();
    if (!same) {
        qCDebug(lcDir) << "[dir]"
                       << "early folder reading not for this folder, cancelled";
        h->cancel();
        return nullptr;
    }
    return h;
}

bool isHeld()
{
    return slot().inspect([](const auto& h) { return bool(h); });
}

bool heldHasRows()
{
    return slot().inspect([](const auto& h) { return h && h->hasRows(); });
}

} // namespace glim_dirs::early_folder_reading
