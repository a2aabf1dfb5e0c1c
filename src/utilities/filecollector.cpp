/*
 * Lists the entries beside a path on a pool thread and turns the sorted list into previous and
 * next names. Two kinds of listing share startListing and onListed: announcing ones, tied to the
 * folder set and repeated when it changes, and single requests, answered through a callback. The
 * pool job touches no member of the collector; it posts its result to the application's thread,
 * where all state is read and written, so there are no locks. The generation number tells an
 * answer for the present folder from a late one.
 */
#include "utilities/filecollector.h"

#include "platform/core/locations.h"
#include "utilities/utilitieslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Folders keep their full name and files lose the last suffix: "a.tar.gz" shows as "a.tar". A name
// such as ".bashrc" has an empty base name and is shown whole. 25 characters stay uncut; 30 become
// the first 23 and three dots.
QString displayName(const QFileInfo& fi)
{
    QString name = fi.isDir() ? fi.fileName() : fi.completeBaseName();
    if (name.isEmpty())
        name = fi.fileName();
    if (name.size() > 25)
        name = name.left(23) + QStringLiteral("...");
    return name;
}

} // namespace

FileCollector::FileCollector(QObject* parent) : QObject(parent) {}

FileCollector::~FileCollector() = default;

QList<QFileInfo> FileCollector::GetSameTypeFileList(const QString& path)
{
    if (path.isEmpty()) {
        GLIM_ERROR(lcUtilities);
        return {};
    }
    return listSameType(path, kMaxCandidates);
}

QList<QFileInfo> FileCollector::listSameType(const QString& path, qsizetype maxCandidates)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const bool forFolder = info.isDir();
    QString folder;
    if (forFolder) {
        const QString self = info.absoluteFilePath();
        folder = QFileInfo(self).absolutePath();
        // A root folder is its own parent and has no siblings.
        if (folder == self)
            return {};
    } else {
        folder = info.absolutePath();
    }
    // The last suffix alone decides the type, so files without one are matched with others without
    // one.
    const QString suffix = info.suffix();
    const qsizetype maxRead = 10 * maxCandidates;
    // Each entry's sort key beside it: the sort compares each many times.
    QList<std::pair<QString, QFileInfo>> found;
    qsizetype read = 0;
    QDirIterator it(folder, forFolder ? QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files | QDir::Readable);
    while (it.hasNext()) {
        QFileInfo f = it.nextFileInfo();
        const bool candidate = forFolder || f.suffix().compare(suffix, Qt::CaseInsensitive) == 0;
        // Both bounds are inclusive. With maxCandidates 3, three candidates among 30 entries are
        // listed, while a fourth candidate or a 31st entry of any type drops the whole list.
        if (++read > maxRead || (candidate && found.size() == maxCandidates)) {
            GLIM_ERROR(lcUtilities) << "more than" << maxCandidates << "candidates or" << maxRead
                                    << "entries, no same-type navigation in" << logQuote(folder);
            return {};
        }
        // Braces evaluate left to right, and the key is a string of its own, so it is made before
        // f is moved from.
        if (candidate)
            found.append({f.fileName().toLower(), std::move(f)});
    }
    // The folder listing's own order: lower-cased names compared unit by unit, no natural digits, no locale.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QFileInfo> out;
    out.reserve(found.size());
    for (auto& entry : found)
        out.append(std::move(entry.second));
    return out;
}

QFileInfo FileCollector::neighbourOf(bool forward, const QList<QFileInfo>& list, const QString& currentPath) const
{
    if (list.isEmpty())
        return {};
    const Qt::CaseSensitivity cs = glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Only the list's side is converted, so currentPath has to come absolute and with forward
        // slashes to be found.
        if (QDir::fromNativeSeparators(list.at(i).absoluteFilePath()).compare(currentPath, cs) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return list.first();
    const qsizetype n = list.size();
    // Adding n keeps the left side of % from going negative: for three entries, back from 0 is (0
    // - 1 + 3) % 3 = 2, and forward from 2 is 3 % 3 = 0.
    return list.at(forward ? (at + 1) % n : (at - 1 + n) % n);
}

void FileCollector::setFolder(const QString& path)
{
    reset();
    m_path = path;
    if (path.isEmpty()) {
        // Nothing to list or watch: a watcher as usual, on no folder.
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileCollector::refresh);
        return;
    }
    m_announcing = true;
    startListing(Purpose::Announce, path, true);
}

void FileCollector::reset()
{
    delete m_watcher;
    m_watcher = nullptr;
    m_path.clear();
    // A listing already in the pool isn't stopped; the new number makes onListed discard its
    // answer. Requests don't depend on it and go on.
    ++m_generation;
    m_announcing = false;
    m_announceAgain = false;
}

void FileCollector::requestList(const QString& path, ListAnswer then)
{
    if (m_requestRunning) {
        m_waitingRequest = Request{path, std::move(then)};
        return;
    }
    m_requestRunning = true;
    // The callback stays on this side while only the path goes to the pool, so it is neither run
    // nor destroyed there.
    m_runningRequest = std::move(then);
    startListing(Purpose::Request, path, false);
}

void FileCollector::refresh()
{
    if (m_path.isEmpty())
        return;
    // A burst of changes lists once more after the listing that is out, not once per change.
    if (m_announcing) {
        m_announceAgain = true;
        return;
    }
    m_announcing = true;
    startListing(Purpose::Announce, m_path, false);
}

void FileCollector::startListing(Purpose purpose, const QString& path, bool watch)
{
    // The job shares only the guard, read on this thread, and copies of its inputs.
    const QPointer<FileCollector> guard(this);
    const quint64 generation = m_generation;
    const Lister lister = m_lister ? m_lister : Lister(&FileCollector::GetSameTypeFileList);
    QThreadPool::globalInstance()->start([guard, purpose, generation, path, watch, lister] {
        // Adding the watch resolves the folder's path, as a listing does, and hangs with it on a mount that no
        // longer answers: the watcher is made and filled here, and handed to the collector's thread with the list.
        std::unique_ptr<QFileSystemWatcher> watcher;
        if (watch) {
            const QFileInfo info(path);
            watcher = std::make_unique<QFileSystemWatcher>();
            watcher->addPath(info.isDir() ? QFileInfo(info.absoluteFilePath()).absolutePath() : info.absolutePath());
        }
        QList<QFileInfo> list = lister(path);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // An object can only be pushed to another thread from the one it lives in, so this has to
        // happen in the job.
        if (watcher)
            watcher->moveToThread(app->thread());
        // Owns the watcher until onListed takes it. If the collector has gone by then, release()
        // isn't reached and the watcher is deleted with the posted call.
        auto handed = std::make_shared<std::unique_ptr<QFileSystemWatcher>>(std::move(watcher));
        QMetaObject::invokeMethod(
            app,
            [guard, purpose, generation, list = std::move(list), handed] {
                if (guard)
                    guard->onListed(purpose, generation, list, handed->release());
            },
            Qt::QueuedConnection);
    });
}

void FileCollector::onListed(Purpose purpose, quint64 generation, const QList<QFileInfo>& list,
                             QFileSystemWatcher* watcher)
{
    std::unique_ptr<QFileSystemWatcher> fresh(watcher);
    if (purpose == Purpose::Request) {
        // Taken out before the next request starts, since requestList puts that one's callback in
        // the same member.
        const ListAnswer then = std::exchange(m_runningRequest, {});
        m_requestRunning = false;
        if (m_waitingRequest) {
            Request next = std::move(*m_waitingRequest);
            m_waitingRequest.reset();
            requestList(next.path, std::move(next.then));
        }
        // Called after all members are settled, so the callback may make another request or delete
        // the collector.
        if (then)
            then(list);
        return;
    }
    if (generation != m_generation)
        return; // for a folder set before the last setFolder or reset; its watcher goes with it
    if (fresh) {
        m_watcher = fresh.release();
        m_watcher->setParent(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileCollector::refresh);
    }
    m_announcing = false;
    // m_announcing is cleared first, or refresh would merely set the flag again. The list at hand
    // is still announced below; the newer one follows.
    if (m_announceAgain) {
        m_announceAgain = false;
        refresh();
    }
    // Last: a receiver may set another folder.
    announce(list);
}

void FileCollector::announce(const QList<QFileInfo>& list)
{
    // A lone entry would be its own neighbour, so empty names are sent for it. With two entries
    // both names are the other one.
    if (list.size() >= 2) {
        const QFileInfo next = neighbourOf(true, list, m_path);
        const QFileInfo pre = neighbourOf(false, list, m_path);
        emit sigSiblingFilesChanged(displayName(pre), displayName(next));
    } else {
        emit sigSiblingFilesChanged(QString(), QString());
    }
}
