/*
 * Turns one folder into a tree of nodes and reports it by signals, working on the thread that
 * calls run(). run() resolves the path, lists the entries, builds and sorts the nodes, then emits
 * sigDone with either a root or an error text. Icons that were put off follow in makeIcons(),
 * which also schedules the object's deletion, so a reader whose icons are held lives until
 * releaseIcons() is called. rowsDone, iconsHeld and iconsDone have no lock: run() and
 * releaseIcons() must be called on the same thread, and the icon options set before run().
 */
#include "viewers/dirs/folder/folderdatareader.h"

#include "platform/processheap.h"

#include "platform/direntries.h"
#include "platform/shell.h"
#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"
#include "viewers/dirs/dirpaths.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/gitstatus.h"
#include "viewers/dirs/imageicon.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QThread>

#include <future>
#include <system_error>
#include <utility>

namespace {
constexpr qsizetype kPathBufferUnits = 0x7FFF;

QString addr(const void* p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

// Division that rounds down for negative values too, where C++ rounds towards zero. For a time
// before 1970, -1 ms over 1000 gives 0 with remainder -1; the signs differ, so the result is -1.
// An exact -60000 over 60000 stays -1.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Time texts are shown to the minute; one text per distinct minute.
class TimeTexts {
public:
    TimeTexts() : m_format(QLocale::system().dateFormat(QLocale::ShortFormat) + QStringLiteral(" hh:mm")) {}

    // Gives both the shown text and the whole seconds of one time. Neighbouring entries often
    // share a minute, so the last text is tried before the hash. For 90500 ms, secs is 90 and the
    // minute key is 1.
    void fill(qint64 ms, QString& text, qint64& secs)
    {
        secs = floorDiv(ms, 1000);
        const qint64 minute = floorDiv(ms, 60000);
        // m_lastMinute starts at 0, which is also a real minute, the first of 1970. The null text
        // keeps that one from matching before anything has been formatted.
        if (minute == m_lastMinute && !m_lastText.isNull()) {
            text = m_lastText;
            return;
        }
        auto it = m_cache.constFind(minute);
        if (it == m_cache.cend())
            it = m_cache.insert(minute, QDateTime::fromMSecsSinceEpoch(ms).toString(m_format));
        m_lastMinute = minute;
        m_lastText = *it;
        text = m_lastText;
    }

private:
    QString m_format;
    QHash<qint64, QString> m_cache;
    qint64 m_lastMinute = 0;
    QString m_lastText;
};

// A program's icon is the generic application's, not its type's.
bool isProgramSuffix(const QString& suffix)
{
    // Expects the suffix in lower case, as suffixOf() returns it.
    return suffix == QLatin1String("exe");
}

// A null icon falls back to the generic one. With GenericIcon::Left that is null as well, so the
// result can still be null.
QIcon orGeneric(const QImage& image, const QIcon& generic)
{
    const QIcon icon = iconFromImage(image);
    return icon.isNull() ? generic : icon;
}

// The icon of files with this suffix, read for one of them.
QIcon entryIcon(const QString& suffix, const QString& entryPath, const QIcon& generic)
{
    return orGeneric(isProgramSuffix(suffix) ? glim::platform::applicationIconImage(32)
                                             : glim::platform::mimeIconImage(entryPath),
                     generic);
}

// What the type column says for each suffix (lower case, empty for none) among a folder's names, read from its
// names alone, beside the statuses. It ends at a bound of suffixes, or after a run of names with none new (a large
// folder's kinds show early): the rest are described as the rows are made.
constexpr int kTypeNamesWithoutNewSuffix = 256;
constexpr qsizetype kTypeSuffixesLimit = 256;

// The key of the type and icon caches: what follows the last dot, in lower case. "A.TAR.GZ" gives
// "gz", ".profile" gives "profile", and both "README" and "name." give an empty suffix.
QString suffixOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Runs on a thread of its own, so the reader's thread is passed in: the interruption is requested
// on that one, and currentThread() would be another here. The types are matched by name alone,
// without opening the files.
QHash<QString, QString> describeSuffixes(const QString& folder, bool withHidden, const QThread* reader)
{
    QHash<QString, QString> texts;
    const QMimeDatabase mimeDb;
    QDirIterator it(folder,
                    QDir::Files | QDir::System | QDir::NoDotAndDotDot | (withHidden ? QDir::Hidden : QDir::Filters()));
    int sinceNew = 0;
    for (int n = 0; sinceNew < kTypeNamesWithoutNewSuffix && texts.size() < kTypeSuffixesLimit && it.hasNext(); ++n) {
        if (n % 256 == 0 && reader->isInterruptionRequested())
            break;
        const QString name = it.nextFileInfo().fileName();
        const QString suffix = suffixOf(name);
        if (texts.contains(suffix)) {
            ++sinceNew;
            continue;
        }
        texts.insert(suffix, mimeDb.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment());
        sinceNew = 0;
    }
    return texts;
}

// The hidden mark is set only while hidden entries are being shown.
void fillTimes(LocalTimes& t, const glim::platform::DirEntryInfo& e, bool showHidden, TimeTexts& texts)
{
    texts.fill(e.modifiedMs, t.modifiedText, t.modifiedSecs);
    texts.fill(e.createdMs, t.createdText, t.createdSecs);
    t.hidden = e.dotHidden && showHidden;
}

} // namespace

// The generic icon is asked for here, on the creating thread, and not in run(). A reader that will
// be moved to another thread must have no parent, since Qt refuses to move an object that has one.
FolderDataReader::FolderDataReader(const QString& path, TreeModelCol sort, QObject* parent, GenericIcon generic)
    : QObject(parent), folderPath(path), sortColumn(sort),
      showGitStatus(SettingsHelper::instance()->getIni("Folder/show_git_status", false).toBool()),
      genericIcon(generic == GenericIcon::Made ? genericFileIcon() : QIcon())
{
    registerNodeMetaTypes();
    qCDebug(lcDir) << "[dir]"
                   << "[folder_reader]" << addr(this);
}

FolderDataReader::~FolderDataReader()
{
    qCDebug(lcDir) << "[dir]"
                   << "[folder_reader]"
                   << "~" << addr(this);
}

void FolderDataReader::run()
{
    qCDebug(lcDir) << "[dir]"
                   << "[folder_reader]"
                   << "run enter" << folderPath;
    QString err;
    NodeFolderPtr result;
    QThread* thread = QThread::currentThread();
    // On an interruption it fills err, so a caller only has to return: the result is still null
    // then, and sigDone carries the reason.
    auto interrupted = [&](const char* point) {
        if (!thread->isInterruptionRequested())
            return false;
        err = QStringLiteral("Thread interrupted: ") + QLatin1String(point);
        qCDebug(lcDir) << "[dir]"
                       << "[folder_reader]" << point;
        return true;
    };

    // Called on the spot, so that each early return inside still reaches the code below, which
    // sets the flags, emits sigDone and lets the object go.
    [&] {
        if (interrupted("interrupted before processing"))
            return;
        const QFileInfo info(folderPath);
        // A link to a folder is listed at its target, while root->path keeps the path that was
        // asked for. With /a/link pointing to /b/real, the root says /a/link and its children
        // /b/real/name.
        QString resolved = (info.isSymLink() && QFileInfo(info.symLinkTarget()).isDir()) ? info.symLinkTarget()
                                                                                         : info.absoluteFilePath();
        const QString searchPath = QDir::toNativeSeparators(QDir::cleanPath(resolved));
        if (searchPath.size() >= kPathBufferUnits) {
            err = QStringLiteral("Failed to copy path to buffer.");
            GLIM_ERROR(lcDir) << err << searchPath;
            return;
        }
        // Keeps two more units free than the check above. Lengths of 32765 and 32766 pass that one
        // and fail here, so the longest path accepted has 32764 units.
        if (searchPath.size() + 2 >= kPathBufferUnits) {
            err = QStringLiteral("Failed to append wildcard to path.");
            GLIM_ERROR(lcDir) << err << searchPath;
            return;
        }

        // The type texts are read from the MIME database's files, one per type: beside the statuses, not after.
        const bool showHidden = isShowingHiddenFiles();
        // The future of an async task waits for it when destroyed. An early return below therefore
        // blocks until describeSuffixes() ends, which an interruption shortens; the thread pointer
        // it was given stays valid that long.
        std::future<QHash<QString, QString>> described;
        try {
            described = std::async(std::launch::async, describeSuffixes, searchPath, showHidden, thread);
        } catch (const std::system_error&) {
            // No thread: the rows describe their types themselves.
        }
        glim::platform::prepareThreadHeap();
        // The listing is collected first so that the folder handle is closed before the per-entry work.
        QList<glim::platform::DirEntryInfo> entries;
        QString openError;
        if (!glim::platform::listFolder(
                searchPath,
                [&](const glim::platform::DirEntryInfo& e) {
                    entries.append(e);
                    return true;
                },
                &openError)) {
            err = QStringLiteral("INVALID_HANDLE_VALUE!!!");
            GLIM_ERROR(lcDir) << err << searchPath << openError;
            return;
        }
        if (interrupted("interrupted after FindFirstFile"))
            return;

        TimeTexts times;
        // Waits for the suffix texts. valid() is false when no thread could be started, and get()
        // must not be called then; the cache begins empty and is filled row by row.
        QHash<QString, QString> typeCache = described.valid() ? described.get() : QHash<QString, QString>();
        QHash<QString, QIcon> iconCache;
        const QMimeDatabase mimeDb;
        auto* rootNode = new LocalFolderNode;
        NodeFolderPtr root(rootNode);
        root->name = info.fileName();
        // Must be the very string the signals carry: FolderDirViewer::onRootIcons() drops icons
        // whose path differs from the root's.
        root->path = folderPath;

        if (interrupted("interrupted before git status"))
            return;
        QHash<QString, GitStatus> git;
        if (showGitStatus) {
            const QHash<QString, GitStatus> found = collectGitStatus(folderPath);
            // Where names ignore case, the keys are lowered here and the entry's name at the
            // look-up below. Both must fold alike, or a status stored for "README" would not be
            // found for "Readme".
            const bool fold = dirPathCase() == Qt::CaseInsensitive;
            for (auto it = found.cbegin(); it != found.cend(); ++it)
                git.insert(fold ? it.key().toLower() : it.key(), it.value());
        }

        // cleanPath() removes a trailing slash except from the root itself. "/" is used as it is,
        // giving "/etc", while "/home" gets its slash first.
        const QString base = searchPath.endsWith(u'/') ? searchPath : searchPath + u'/';
        root->children.reserve(entries.size());
        quint32 count = 0;
        for (const glim::platform::DirEntryInfo& e : std::as_const(entries)) {
            if (e.dotHidden && !showHidden)
                continue;
            const QString entryPath = base + e.name;
            Node* node = nullptr;
            if (e.isDir) {
                auto* folder = new LocalFolderNode;
                // The placeholder gives an unread folder a child to expand before its real
                // children are known. An empty folder has none and counts as read already.
                if (glim::platform::folderHasAnyEntry(entryPath)) {
                    auto* placeholder = new PlaceHolderNode;
                    placeholder->parent = folder;
                    folder->children.append(placeholder);
                    folder->loadState = FolderLoadState::Unread;
                } else {
                    folder->loadState = FolderLoadState::Read;
                }
                fillTimes(folder->times, e, showHidden, times);
                node = folder;
            } else {
                auto* file = new LocalFileNode;
                file->size = e.size;
                fillTimes(file->times, e, showHidden, times);
                const QString suffix = suffixOf(e.name);
                // A suffix that describeSuffixes() did not reach is described here, once, from the
                // first file that has it.
                auto t = typeCache.constFind(suffix);
                if (t == typeCache.cend())
                    t = typeCache.insert(suffix,
                                         mimeDb.mimeTypeForFile(e.name, QMimeDatabase::MatchExtension).comment());
                file->typeName = *t;
                auto ic = iconCache.constFind(suffix);
                // Only the first file of a suffix gets here; a thousand .txt files make one entry.
                // Postponed, its path is kept as the sample for makeIcons(), and the generic icon
                // is cached so that the other files find it.
                if (ic == iconCache.cend()) {
                    if (iconsAfterRows) {
                        laterIcons.insert(suffix, entryPath);
                        ic = iconCache.insert(suffix, genericIcon);
                    } else {
                        ic = iconCache.insert(suffix, entryIcon(suffix, entryPath, genericIcon));
                    }
                }
                file->icon = *ic;
                node = file;
            }
            node->name = e.name;
            node->path = entryPath;
            node->parent = rootNode;
            if (!git.isEmpty())
                node->gitStatus =
                    git.value(dirPathCase() == Qt::CaseInsensitive ? e.name.toLower() : e.name, GitStatus::None);
            root->children.append(node);
            ++count;
            // Looks for an interruption after every tenth node made; skipped hidden entries do not
            // count. The unfinished tree is not reported, because result is assigned only at the
            // end.
            if (count % 10 == 0 && interrupted("interrupted after creating node"))
                return;
        }
        entries.clear();
        if (interrupted("interrupted after reading files"))
            return;
        sortNodes(rootNode, sortColumn);
        root->loadState = FolderLoadState::Read;
        if (interrupted("interrupted after sorting"))
            return;
        // The only place result is set, after the last check: a null result means that err holds a
        // reason.
        result = root;
    }();

    qCDebug(lcDir) << "[dir]"
                   << "[folder_reader]"
                   << "run exit" << folderPath;
    // Set before the signal, as a directly connected receiver may call releaseIcons() from its
    // slot. makeIcons() then runs inside the emit, and the call below finds it done.
    rowsDone = true;
    // Without rows there is nothing to give icons to. makeIcons() then only deletes the reader,
    // and if the icons are held, that too waits for releaseIcons().
    if (!result)
        laterIcons.clear();
    emit sigDone(folderPath, err, result);
    // The rows are the receiver's now: only the suffixes are read here.
    if (!iconsHeld)
        makeIcons();
}

// Works on either side of the rows. Before them it only lifts the hold and run() goes on to the
// icons itself; after them it makes the icons now. It must be called even when they are no longer
// wanted, or a held reader is never deleted.
void FolderDataReader::releaseIcons()
{
    iconsHeld = false;
    if (rowsDone)
        makeIcons();
}

void FolderDataReader::makeIcons()
{
    // Lets the body run once. An EarlyFolderReading can post releaseIcons() at the attach and
    // again at the cancel, and the second call may arrive before the deferred deletion.
    if (std::exchange(iconsDone, true))
        return;
    QThread* thread = QThread::currentThread();
    if (!laterIcons.isEmpty() && !thread->isInterruptionRequested()) {
        // The types' icons asked of the interface thread in one go.
        QStringList suffixes;
        QStringList paths;
        QHash<QString, QIcon> icons;
        for (auto it = laterIcons.cbegin(); it != laterIcons.cend(); ++it) {
            // The application icon needs no sample file, so it stays out of the batch. suffixes
            // and paths grow together, and index i means the same type in both.
            if (isProgramSuffix(it.key())) {
                icons.insert(it.key(), entryIcon(it.key(), it.value(), genericIcon));
                continue;
            }
            suffixes.append(it.key());
            paths.append(it.value());
        }
        const QList<QImage> images = glim::platform::mimeIconImages(paths);
        // value(i) gives a null image where the list is shorter than asked, and that type gets the
        // generic icon.
        for (qsizetype i = 0; i < suffixes.size(); ++i)
            icons.insert(suffixes[i], orGeneric(images.value(i), genericIcon));
        // Checked again, since the reading may have been cancelled while the images were being
        // made.
        if (!thread->isInterruptionRequested())
            emit sigIcons(folderPath, icons);
    }
    laterIcons.clear();
    // Deferred, because run() or a slot of this object is still on the stack. EarlyFolderReading
    // ends its thread on the destroyed signal, so the thread lives as long as the reader.
    deleteLater();
}
