#include "platform/thumbnails.h"
#include "platform/thumbnailers_p.h"

#include "platform/desktopentry.h"
#include "platform/helperplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <future>
#include <system_error>

namespace glim::platform {

const char* const kFreedesktopThumbnailProviderClsid = "{6d7a1c35-6f3a-4c2e-9a53-1d5e0f3c7b21}";

namespace {

QMutex g_mutex;
QStringList g_folders;        // overrides, guarded by g_mutex
QList<Thumbnailer> g_entries; // loaded once per folder set
bool g_loaded = false;
// The MIME types' name patterns, read once (globsByType).
QMutex g_globsMutex;
bool g_globsLoaded = false;
QHash<QString, QStringList> g_globs;
// A list of suffixes being worked out ahead on a thread of its own, for the default folders; guarded by g_mutex.
// Defined after everything the work uses, so that at exit it is waited for before any of that goes.
std::future<QStringList> g_prefetched;
constexpr qint64 kMaxEntryBytes = 64 * 1024;

QStringList entryFolders()
{
    if (!g_folders.isEmpty())
        return g_folders;
    QStringList out;
    for (const QString& base : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        out << base + QStringLiteral("/thumbnailers");
    return out;
}

QString programOf(const QString& exec)
{
    QStringList argv;
    return splitDesktopExec(exec, &argv) ? argv.value(0) : QString();
}

bool runnable(const QString& program)
{
    if (program.isEmpty())
        return false;
    const QString found = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    const QFileInfo fi(found);
    return fi.isFile() && fi.isExecutable();
}

// A desktop-entry file (not an INI file: ';' separates list items there, it starts no comment).
bool readEntry(const QString& path, Thumbnailer* t)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
        return false;
    bool inGroup = false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Thumbnailer Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            t->exec = value;
        else if (key == QLatin1String("TryExec"))
            t->tryExec = value;
        else if (key == QLatin1String("MimeType"))
            for (const QString& m : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                t->mimeTypes << m.trimmed();
    }
    return true;
}

QList<Thumbnailer> entries()
{
    QMutexLocker lock(&g_mutex);
    if (g_loaded)
        return g_entries;
    g_entries.clear();
    for (const QString& folder : entryFolders()) {
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.thumbnailer")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            Thumbnailer t;
            if (!readEntry(folder + QLatin1Char('/') + name, &t))
                continue;
            if (t.exec.isEmpty() || t.mimeTypes.isEmpty())
                continue;
            if (!runnable(t.tryExec.isEmpty() ? programOf(t.exec) : t.tryExec))
                continue;
            g_entries << t;
        }
    }
    g_loaded = true;
    return g_entries;
}

} // namespace

// The entry for the type or its nearest parent.
bool findThumbnailer(const QString& mimeType, Thumbnailer* out)
{
    const QList<Thumbnailer> all = entries();
    if (all.isEmpty() || mimeType.isEmpty())
        return false;
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(mimeType);
    QStringList names{mimeType};
    if (type.isValid())
        names << type.name() << type.aliases() << type.allAncestors();
    for (const QString& n : names) {
        for (const Thumbnailer& t : all) {
            if (t.mimeTypes.contains(n, Qt::CaseInsensitive)) {
                if (out)
                    *out = t;
                return true;
            }
        }
    }
    return false;
}

void setThumbnailerFolders(const QStringList& folders)
{
    std::future<QStringList> stale;
    QMutexLocker lock(&g_mutex);
    g_folders = folders;
    g_loaded = false;
    // Worked out for the folders before: dropped once it ends, outside the lock it needs.
    stale = std::move(g_prefetched);
    lock.unlock();
}

bool hasThumbnailer(const QString& mimeType)
{
    return findThumbnailer(mimeType, nullptr);
}

namespace {

constexpr qint64 kMaxGlobsBytes = 16 * 1024 * 1024;

// The file-name patterns of each MIME type, from the shared database's "globs2" lists ("weight:type:pattern"): one
// text file per data folder instead of the per-type XML file the database object parses for each type. A type takes
// the patterns of the first folder (in XDG order) that names it, "__NOGLOBS__" there meaning none. Read once.
const QHash<QString, QStringList>& globsByType()
{
    QMutexLocker lock(&g_globsMutex);
    QHash<QString, QStringList>& table = g_globs;
    if (g_globsLoaded)
        return table;
    g_globsLoaded = true;
    const QStringList lists =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime/globs2"));
    for (const QString& path : lists) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxGlobsBytes)
            continue;
        QHash<QString, QStringList> here;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split(':');
            if (fields.size() < 3 || fields[1].isEmpty() || fields[2].isEmpty())
                continue;
            here[QString::fromUtf8(fields[1])].append(QString::fromUtf8(fields[2]));
        }
        for (auto it = here.begin(); it != here.end(); ++it) {
            if (!table.contains(it.key()))
                table.insert(it.key(),
                             it.value().contains(QLatin1String("__NOGLOBS__")) ? QStringList() : it.value());
        }
    }
    return table;
}

} // namespace

namespace {

QStringList computeThumbnailerSuffixes();

} // namespace

void prefetchThumbnailerSuffixes()
{
    QMutexLocker lock(&g_mutex);
    if (g_prefetched.valid() || !g_folders.isEmpty())
        return;
    try {
        g_prefetched = std::async(std::launch::async, [starter = currentProcessor()] {
            leaveProcessor(starter);
            return computeThumbnailerSuffixes();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the first caller works it out.
    }
}

QStringList thumbnailerSuffixes()
{
    std::future<QStringList> prefetched;
    {
        QMutexLocker lock(&g_mutex);
        prefetched = std::move(g_prefetched);
    }
    // Waited for outside the lock: the work takes it too.
    if (prefetched.valid())
        return prefetched.get();
    return computeThumbnailerSuffixes();
}

namespace {

QStringList computeThumbnailerSuffixes()
{
    QStringList out;
    QMimeDatabase db;
    const QHash<QString, QStringList>& globs = globsByType();
    for (const Thumbnailer& t : entries()) {
        for (const QString& name : t.mimeTypes) {
            const QMimeType type = db.mimeTypeForName(name);
            if (!type.isValid())
                continue;
            // Without the lists (another database layout) the database object answers, more slowly.
            const QStringList patterns = globs.isEmpty() ? type.globPatterns() : globs.value(type.name());
            for (const QString& glob : patterns) {
                // Plain "*.ext" patterns only: suffixes are what HKCR keys by.
                if (!glob.startsWith(QLatin1String("*.")) || glob.size() < 3)
                    continue;
                const QStringView ext = QStringView(glob).mid(2);
                if (std::any_of(ext.begin(), ext.end(), [](QChar c) {
                        return c == u'*' || c == u'?' || c == u'[' || c == u']';
                    }))
                    continue;
                out << glob.mid(1).toLower();
            }
        }
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

} // namespace

} // namespace glim::platform
