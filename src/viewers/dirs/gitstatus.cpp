/*
 * Collects git marks for the direct entries of a folder, using libgit2 loaded at run time.
 * collectGitStatus rules out folders by cheap checks, finds the repository, tries the cache and
 * otherwise starts a walk whose callback fills a map for the folder. A walk of the whole work tree
 * also fills a second map, which goes into the mutex-guarded cache and later answers for
 * sub-folders through folderStatusFromCache. An empty result means no marks, whatever the reason.
 */
#include "viewers/dirs/gitstatus.h"

#include "platform/direntries.h"
#include "viewers/dirs/dirpaths.h"
#include "viewers/dirs/dirslog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QThread>

#include <git2.h>

#include <atomic>
#include <mutex>

namespace {

// Handed to the walk's callback as a void pointer. Both maps belong to collectGitStatus and live
// only for the walk; folderMap must be set, while repoMap is null when the folder lies below the
// work-tree root.
struct GitStatusPayload {
    QString subPath;
    QHash<QString, GitStatus>* folderMap = nullptr;
    QHash<QString, GitStatus>* repoMap = nullptr;
    bool aborted = false;
};

// An entry is valid only while the index file still has indexTime and stamp, in milliseconds since
// the epoch, is recent enough.
struct GitStatusCacheEntry {
    QDateTime indexTime;
    qint64 stamp = 0;
    QHash<QString, GitStatus> statuses;
};

// Editing a file in the work tree does not touch the index, so the index time cannot reveal it.
// This limit bounds how long such outdated marks can be served.
constexpr qint64 kCacheLifeMs = 1500;

QMutex gitStatusCacheMutex;
QHash<QString, GitStatusCacheEntry>& gitStatusCache()
{
    static QHash<QString, GitStatusCacheEntry> cache;
    return cache;
}
std::atomic<quint64> walkCount{0};

// Something changed deeper down marks the direct child folder as Modified, whatever the deeper
// status is: with subPath "src", an untracked "src/ui/a.cpp" gives "ui" Modified. A nested mark
// never replaces an existing one, but a direct status overwrites, so the order of the entries does
// not matter between the two.
void placeInFolderMap(QHash<QString, GitStatus>& map, const QString& path, const QString& subPath, GitStatus status)
{
    QString name;
    bool nested = false;
    if (!splitStatusPath(path, subPath, name, nested))
        return;
    if (nested) {
        if (!map.contains(name))
            map.insert(name, GitStatus::Modified);
    } else {
        map.insert(name, status);
    }
}

QString chopSlashes(QString p)
{
    // libgit2 reports an untracked folder as "dir/". With the slash left on, it would look like a
    // nested path and be marked Modified, not Untracked.
    while (p.endsWith(u'/'))
        p.chop(1);
    return p;
}

int onGitStatusEntry(const char* path, unsigned int flags, void* payload)
{
    if (!path || !payload)
        return 0;
    auto* pl = static_cast<GitStatusPayload*>(payload);
    // A non-zero return makes libgit2 stop the walk. The flag lets collectGitStatus tell this from
    // other failures and discard the partial map.
    if (QThread::currentThread()->isInterruptionRequested()) {
        pl->aborted = true;
        return 1;
    }
    const GitStatus status = gitStatusFromFlags(flags);
    if (status == GitStatus::None)
        return 0;
    const QString p = chopSlashes(QString::fromUtf8(path));
    if (p.isEmpty())
        return 0;
    // Keyed by the full path relative to the work tree, so the marks of other folders can be
    // derived from it later.
    if (pl->repoMap)
        pl->repoMap->insert(p, status);
    placeInFolderMap(*pl->folderMap, p, pl->subPath, status);
    return 0;
}

QString cleanCanonical(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist; the cleaned path is then kept.
    // Resolving links here lets folder and work tree be compared as text.
    QString p = QDir::cleanPath(path);
    const QString canonical = QFileInfo(p).canonicalFilePath();
    if (!canonical.isEmpty())
        p = QDir::cleanPath(canonical);
    return p;
}

// Whether the folder or one of the folders above it holds a ".git" (a repository's folder, or the file of a linked
// work tree). Only then can the repository search find a work tree to report on; without one, the library is not
// even set up (that loads the system's certificates, the better part of the listing of a small folder).
bool mayBeInWorkTree(const QString& folderPath)
{
    QString dir = cleanCanonical(folderPath);
    for (int depth = 0; depth < 256 && !dir.isEmpty(); ++depth) {
        if (QFileInfo::exists(dir + QStringLiteral("/.git")))
            return true;
        // Climbs one level per round: "/home/x" is followed by "/home" and then "/", where the
        // size test ends the loop. "C:/x" becomes "C:", which has no slash left and ends it as
        // well.
        const qsizetype slash = dir.lastIndexOf(u'/');
        if (slash < 0 || dir.size() == 1)
            break;
        dir = slash == 0 ? QStringLiteral("/") : dir.left(slash);
    }
    return false;
}

// The git library's entry points, loaded with the first folder that may be in a work tree: loading it with the
// viewer's module (it brings Kerberos, TLS and SSH libraries along) cost every folder and archive preview its time.
struct GitLibrary {
    // decltype only takes the signatures from the header, so these members create no link-time
    // dependency on the library.
    decltype(&git_libgit2_init) init = nullptr;
    decltype(&git_repository_discover) discover = nullptr;
    decltype(&git_buf_dispose) bufDispose = nullptr;
    decltype(&git_repository_open) open = nullptr;
    decltype(&git_repository_free) free = nullptr;
    decltype(&git_repository_workdir) workdir = nullptr;
    decltype(&git_repository_path) path = nullptr;
    decltype(&git_status_foreach_ext) statusForEach = nullptr;
};

template <typename F> bool resolveInto(QLibrary& library, const char* name, F& into)
{
    into = reinterpret_cast<F>(library.resolve(name));
    return into != nullptr;
}

const GitLibrary* gitLibrary()
{
    static GitLibrary git;
    static bool ok = false;
    static std::once_flag once;
    // Concurrent callers wait here until loading has finished. A failure is final for the process,
    // because the flag is used up even on the early return. The local QLibrary does not unload the
    // library when it goes out of scope, so the resolved pointers stay valid.
    std::call_once(once, [] {
        // The version the build was made against first; the unversioned name where only that is there.
        QLibrary library(QStringLiteral("git2"), QStringLiteral(GLIM_LIBGIT2_SOVERSION));
        if (!library.load()) {
            library.setFileName(QStringLiteral("git2"));
            if (!library.load()) {
                qCWarning(lcDir) << "[dir]"
                                 << "no git library, no git marks:" << library.errorString();
                return;
            }
        }
        ok = resolveInto(library, "git_libgit2_init", git.init) &&
             resolveInto(library, "git_repository_discover", git.discover) &&
             resolveInto(library, "git_buf_dispose", git.bufDispose) &&
             resolveInto(library, "git_repository_open", git.open) &&
             resolveInto(library, "git_repository_free", git.free) &&
             resolveInto(library, "git_repository_workdir", git.workdir) &&
             resolveInto(library, "git_repository_path", git.path) &&
             resolveInto(library, "git_status_foreach_ext", git.statusForEach);
        if (!ok)
            qCWarning(lcDir) << "[dir]"
                             << "git library without its functions, no git marks:" << library.fileName();
    });
    return ok ? &git : nullptr;
}

} // namespace

// libgit2 must be initialised before its other functions are used. Its init returns the number of
// initialisations so far, or a negative error code, hence the test for >= 0.
bool ensureLibgit2Init()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        const GitLibrary* git = gitLibrary();
        ok = git && git->init() >= 0;
    });
    return ok;
}

// Several flags can be set at once, so the order decides. A file newly added to the index and then
// edited is Added, while one renamed in the index and then edited is Modified. Flags outside these
// groups give None, which leaves the entry unmarked.
GitStatus gitStatusFromFlags(unsigned flags)
{
    if (flags & GIT_STATUS_WT_NEW)
        return GitStatus::Untracked;
    if (flags & GIT_STATUS_INDEX_NEW)
        return GitStatus::Added;
    if (flags & (GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_WT_MODIFIED))
        return GitStatus::Modified;
    if (flags & (GIT_STATUS_INDEX_RENAMED | GIT_STATUS_WT_RENAMED))
        return GitStatus::Renamed;
    if (flags & (GIT_STATUS_INDEX_DELETED | GIT_STATUS_WT_DELETED))
        return GitStatus::Deleted;
    return GitStatus::None;
}

QChar gitStatusLetter(GitStatus status)
{
    switch (status) {
    case GitStatus::Modified:
        return u'M';
    case GitStatus::Added:
        return u'A';
    case GitStatus::Untracked:
        return u'?';
    case GitStatus::Renamed:
        return u'R';
    case GitStatus::Deleted:
        return u'D';
    default:
        return QChar();
    }
}

QColor gitStatusColor(GitStatus status, bool dark)
{
    switch (status) {
    case GitStatus::Modified:
        return dark ? QColor(251, 191, 36) : QColor(217, 119, 6);
    case GitStatus::Added:
        return dark ? QColor(52, 211, 153) : QColor(5, 150, 105);
    case GitStatus::Untracked:
        return dark ? QColor(45, 212, 191) : QColor(13, 148, 136);
    case GitStatus::Renamed:
        return dark ? QColor(96, 165, 250) : QColor(37, 99, 235);
    case GitStatus::Deleted:
        return dark ? QColor(248, 113, 113) : QColor(220, 38, 38);
    default:
        return dark ? QColor(156, 163, 175) : QColor(107, 114, 128);
    }
}

// Attributes that cannot be read count as not pinned.
bool isPinnedFolder(const QString& path)
{
    const glim::platform::FileAttributes a = glim::platform::fileAttributes(path);
    return a.ok && a.isDir && a.pinned;
}

// Reduces a path relative to the work tree to the entry of subPath it belongs to. For subPath
// "src", "src/a.cpp" gives "a.cpp" and "src/ui/b.cpp" gives "ui" with nested set. On false, name
// and nested must not be used.
bool splitStatusPath(const QString& path, const QString& subPath, QString& name, bool& nested)
{
    QString p = chopSlashes(path);
    if (p.isEmpty())
        return false;
    if (!subPath.isEmpty()) {
        // The size test comes first to keep at() in range, and it also rejects subPath itself. The
        // slash test rejects siblings such as "srcfoo/a" for "src".
        if (p.size() <= subPath.size() || !dirPathStartsWith(p, subPath) || p.at(subPath.size()) != u'/')
            return false;
        p = p.mid(subPath.size() + 1);
    }
    if (p.isEmpty())
        return false;
    const qsizetype slash = p.indexOf(u'/');
    if (slash < 0) {
        name = p;
        nested = false;
    } else {
        name = p.left(slash);
        nested = true;
    }
    return !name.isEmpty();
}

QHash<QString, GitStatus> folderStatusFromCache(const QHash<QString, GitStatus>& statuses, const QString& subPath)
{
    QHash<QString, GitStatus> map;
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
        placeInFolderMap(map, it.key(), subPath, it.value());
    return map;
}

quint64 gitStatusWalkCount()
{
    return walkCount.load();
}

QHash<QString, GitStatus> collectGitStatus(const QString& folderPath)
{
    // The order matters: the file-system search runs before the library is loaded and initialised,
    // so folders outside a work tree never pay for that.
    if (folderPath.isEmpty() || !mayBeInWorkTree(folderPath) || !ensureLibgit2Init() || isPinnedFolder(folderPath))
        return {};
    const GitLibrary* git = gitLibrary();
    const QByteArray native = QDir::toNativeSeparators(folderPath).toUtf8();
    git_buf found = GIT_BUF_INIT;
    // The 0 keeps the upward search from crossing file-system boundaries.
    if (git->discover(&found, native.constData(), 0, nullptr) != 0) {
        git->bufDispose(&found);
        return {};
    }
    git_repository* repo = nullptr;
    const int openRc = git->open(&repo, found.ptr);
    // open still reads found.ptr, so the buffer is released only after it, and before the result
    // is checked so that both outcomes free it.
    git->bufDispose(&found);
    if (openRc != 0)
        return {};
    // Frees the repository on every return below. The strings from workdir and path belong to the
    // repository and are valid only until then.
    struct RepoGuard {
        git_repository* r;
        decltype(&git_repository_free) release;
        ~RepoGuard() { release(r); }
    } guard{repo, git->free};

    const char* workdir = git->workdir(repo);
    // A bare repository has no work tree.
    if (!workdir)
        return {};
    QString rootPath = cleanCanonical(QString::fromUtf8(workdir));
    const QString folder = cleanCanonical(folderPath);
    while (rootPath.size() >= 2 && rootPath.endsWith(u'/'))
        rootPath.chop(1);
    if (isPinnedFolder(rootPath))
        return {};

    // Stays empty for the work-tree root. For root "/w/app" and folder "/w/app/src/ui" it becomes
    // "src/ui"; the slash in the prefix keeps "/w/apple" from matching.
    QString subPath;
    if (!sameDirPath(folder, rootPath)) {
        const QString prefix = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
        if (!dirPathStartsWith(folder, prefix))
            return {};
        subPath = folder.mid(prefix.size());
    }

    // The git directory is the cache key. A linked work tree has its own, with its own index, so
    // it gets a separate entry.
    const QString gitDir = chopSlashes(QDir::cleanPath(QString::fromUtf8(git->path(repo))));
    const QFileInfo indexInfo(gitDir + QStringLiteral("/index"));
    const bool hasIndex = indexInfo.exists();
    const QDateTime indexTime = hasIndex ? indexInfo.lastModified() : QDateTime();
    // Both times are taken before the walk: an index rewritten during it no longer matches the
    // stored time, and the walk's duration counts towards the entry's age.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    if (hasIndex) {
        QHash<QString, GitStatus> cached;
        bool hit = false;
        {
            // The lock covers only the look-up and the copy, which is cheap because QHash shares
            // its data; the filtering runs after it is released.
            QMutexLocker lock(&gitStatusCacheMutex);
            const auto it = gitStatusCache().constFind(gitDir);
            if (it != gitStatusCache().cend() && it->indexTime == indexTime && now - it->stamp < kCacheLifeMs) {
                cached = it->statuses;
                hit = true;
            }
        }
        if (hit)
            return folderStatusFromCache(cached, subPath);
    }

    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    // Without the flag for recursing into untracked folders, such a folder is reported as one
    // entry, not file by file.
    opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                 GIT_STATUS_OPT_SORT_CASE_INSENSITIVELY;
    QByteArray spec;
    char* specPtr = nullptr;
    if (!subPath.isEmpty() && !subPath.startsWith(u'!') && !subPath.contains(u'*') && !subPath.contains(u'?') &&
        !subPath.contains(u'[')) {
        spec = (subPath + QStringLiteral("/*")).toUtf8();
        specPtr = spec.data();
        opts.pathspec.strings = &specPtr;
        opts.pathspec.count = 1;
    }

    QHash<QString, GitStatus> folderMap;
    QHash<QString, GitStatus> repoMap;
    GitStatusPayload payload;
    payload.subPath = subPath;
    payload.folderMap = &folderMap;
    // Only a walk started for the root collects for the cache; one limited by a pathspec would
    // leave out the rest of the tree.
    payload.repoMap = subPath.isEmpty() ? &repoMap : nullptr;
    // Counted before the walk, so aborted and failed walks are included.
    ++walkCount;
    const int rc = git->statusForEach(repo, &opts, onGitStatusEntry, &payload);
    // Tested before rc, because an abort also yields a non-zero rc. Other failures return the
    // marks gathered so far but never reach the cache.
    if (payload.aborted)
        return {};
    if (rc != 0) {
        qCDebug(lcDir) << "[dir]"
                       << "[git_status]"
                       << "status failed" << rc << folderPath;
        return folderMap;
    }
    if (subPath.isEmpty() && hasIndex) {
        QMutexLocker lock(&gitStatusCacheMutex);
        gitStatusCache().insert(gitDir, GitStatusCacheEntry{indexTime, now, repoMap});
    }
    return folderMap;
}
