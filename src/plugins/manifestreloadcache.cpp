/*
 * Remembers what one reload has read, loaded and resolved, so that the work is not repeated. A
 * find call answers while the kept stamp, environment or both still match; otherwise the caller
 * does the work and hands the result to the matching store call. ManifestReloadScope sets a
 * per-thread pointer through which active() and reloadCanonicalPath() reach the cache. close()
 * empties the tables, after which a new scope leaves the thread without a cache.
 */
#include "plugins/manifestreloadcache.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace {

thread_local ManifestReloadCache* t_active = nullptr;

// The NUL between the parts keeps neighbours apart: "a" + "bc" and "ab" + "c" give different keys.
// The manifest path must stay first, because manifestsUnchanged() cuts it back out of the key.
QString readKey(const QString& manifestPath, const QString& canonicalRoot, const QString& packageRoot)
{
    return manifestPath + QChar(0) + canonicalRoot + QChar(0) + packageRoot;
}

QString loadKey(const ManifestLoadContext& context, ManifestReloadCache::Form form)
{
    return context.manifestPath + QChar(0) + context.packageRoot + QChar(0) +
           QChar(form == ManifestReloadCache::Form::Legacy ? u'L' : u'C');
}

} // namespace

ManifestReloadCache* ManifestReloadCache::active()
{
    return t_active;
}

// Size and modification time, read without the local-time conversions of QFileInfo's dates.
ManifestReloadCache::Stamp ManifestReloadCache::stampOf(const QString& path)
{
    namespace fs = std::filesystem;
    const fs::path p(QFile::encodeName(path).toStdString());
    std::error_code error;
    // The error_code overloads report failure without throwing, so a missing file yields the
    // default stamp with size -1.
    const std::uintmax_t size = fs::file_size(p, error);
    if (error)
        return {};
    const fs::file_time_type modified = fs::last_write_time(p, error);
    if (error)
        return {};
    return {qint64(size),
            qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count())};
}

std::optional<ManifestReadResult> ManifestReloadCache::findRead(const QString& manifestPath,
                                                                const QString& canonicalRoot,
                                                                const QString& packageRoot) const
{
    const auto it = m_reads.constFind(readKey(manifestPath, canonicalRoot, packageRoot));
    // Two failed stamps compare equal (-1 and 0 in both), so without the size test a result kept
    // for a missing file would be served again.
    if (it == m_reads.constEnd() || it->stamp.size < 0 || !(it->stamp == stampOf(manifestPath)))
        return std::nullopt;
    return it->result;
}

void ManifestReloadCache::storeRead(const QString& manifestPath, const QString& canonicalRoot,
                                    const QString& packageRoot, const ManifestReadResult& read)
{
    m_reads.insert(readKey(manifestPath, canonicalRoot, packageRoot), Read{stampOf(manifestPath), read});
}

std::optional<ManifestLoadResult> ManifestReloadCache::findLoad(const ManifestLoadContext& context, Form form) const
{
    const auto it = m_loads.constFind(loadKey(context, form));
    // The environment is not part of the key: a load under another environment misses here, and
    // its storeLoad() then replaces the entry.
    if (it == m_loads.constEnd() || it->stamp.size < 0 || !(it->stamp == stampOf(context.manifestPath)) ||
        it->environment != context.environment)
        return std::nullopt;
    return it->result;
}

void ManifestReloadCache::storeLoad(const ManifestLoadContext& context, Form form, const ManifestLoadResult& loaded)
{
    m_loads.insert(loadKey(context, form), Load{stampOf(context.manifestPath), context.environment, loaded});
}

QString ManifestReloadCache::canonicalFilePath(const QString& path)
{
    const auto it = m_canonical.constFind(path);
    if (it != m_canonical.constEnd())
        return *it;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // An empty result, which Qt gives for a path that does not exist, is kept too and stays until
    // close().
    m_canonical.insert(path, resolved);
    return resolved;
}

std::optional<ManifestReloadCache::Command>
ManifestReloadCache::findCommand(const QString& command, const QString& packageRoot,
                                 const QProcessEnvironment& environment) const
{
    const auto it = m_commands.constFind(command + QChar(0) + packageRoot);
    if (it == m_commands.constEnd() || it->first != environment)
        return std::nullopt;
    return it->second;
}

void ManifestReloadCache::storeCommand(const QString& command, const QString& packageRoot,
                                       const QProcessEnvironment& environment, const Command& resolved)
{
    m_commands.insert(command + QChar(0) + packageRoot, {environment, resolved});
}

bool ManifestReloadCache::manifestsUnchanged() const
{
    // The loads are keyed by manifest path as the reads are, but a load can come without a read of its own.
    for (auto it = m_reads.constBegin(); it != m_reads.constEnd(); ++it) {
        // Here two failed stamps count as unchanged, unlike in findRead(): a manifest that is
        // still missing is no change.
        if (!(it->stamp == stampOf(it.key().section(QChar(0), 0, 0))))
            return false;
    }
    for (auto it = m_loads.constBegin(); it != m_loads.constEnd(); ++it) {
        if (!(it->stamp == stampOf(it.key().section(QChar(0), 0, 0))))
            return false;
    }
    return true;
}

void ManifestReloadCache::close()
{
    m_commands.clear();
    m_reads.clear();
    m_loads.clear();
    m_canonical.clear();
    m_closed = true;
}

// The old pointer is saved before the body overwrites it, so nested scopes must end in reverse
// order. A null or closed cache hides an outer one instead of leaving it active.
ManifestReloadScope::ManifestReloadScope(ManifestReloadCache* cache) : m_previous(t_active)
{
    t_active = cache && !cache->isClosed() ? cache : nullptr;
}

ManifestReloadScope::~ManifestReloadScope()
{
    t_active = m_previous;
}

QString reloadCanonicalPath(const QString& path)
{
    if (ManifestReloadCache* cache = ManifestReloadCache::active())
        return cache->canonicalFilePath(path);
    return QFileInfo(path).canonicalFilePath();
}
