#include "platform/mimeapps.h"

#include "platform/sharedplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace glim::platform {

namespace {

// Bounds on what a session's folders may hold before the rest is not read.
constexpr qsizetype kMaxEntryBytes = 256 * 1024;
constexpr qsizetype kMaxListBytes = 8 * 1024 * 1024;
constexpr int kMaxListLines = 400000;
constexpr int kMaxEntriesPerFolder = 20000;
constexpr int kMaxFolderDepth = 8;
constexpr int kMaxFolders = 64;
constexpr int kMaxTypeChain = 64;

const QString kDefaultGroup = QStringLiteral("Default Applications");
const QString kAddedGroup = QStringLiteral("Added Associations");
const QString kRemovedGroup = QStringLiteral("Removed Associations");
const QString kCacheGroup = QStringLiteral("MIME Cache");

std::optional<DesktopEntry> parseList(const QByteArray& bytes)
{
    return DesktopEntry::parse(bytes, {kMaxListBytes, kMaxListLines, 256});
}

QString envOr(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QStringList envList(const char* name, const QString& fallback)
{
    QStringList out;
    for (const QString& dir : envOr(name, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (out.size() < kMaxFolders)
            out << QDir::cleanPath(dir);
    }
    return out;
}

// Appends the items not there yet and not in `blocked`.
void expand(QStringList& list, const QStringList& items, const QStringList& blocked = {})
{
    for (const QString& item : items) {
        if (!item.isEmpty() && !list.contains(item) && !blocked.contains(item))
            list << item;
    }
}

// The desktop ids of a folder's entries: subfolders joined with '-' ("kde/foo.desktop" is "kde-foo.desktop").
void scanEntries(const QString& dir, const QString& prefix, int depth, QHash<QString, QString>& out)
{
    if (depth > kMaxFolderDepth)
        return;
    const QFileInfoList items =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& item : items) {
        if (out.size() >= kMaxEntriesPerFolder)
            return;
        if (item.isDir())
            scanEntries(item.filePath(), prefix + item.fileName() + QLatin1Char('-'), depth + 1, out);
        else if (item.fileName().endsWith(QLatin1String(".desktop")) && !out.contains(prefix + item.fileName()))
            out.insert(prefix + item.fileName(), item.filePath());
    }
}

bool findProgram(const QString& program)
{
    if (program.isEmpty())
        return false;
    const auto executable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
    if (program.contains(QLatin1Char('/')))
        return executable(program);
    const QString path = envOr("PATH", QStringLiteral("/bin:/usr/bin:."));
    for (const QString& dir : path.split(QLatin1Char(':'))) {
        if (executable((dir.isEmpty() ? QStringLiteral(".") : dir) + QLatin1Char('/') + program))
            return true;
    }
    return false;
}

// Whether the desktop would start the entry: a key file whose first group is the desktop entry, of type
// Application, whose TryExec and program are there.
bool startable(const QByteArray& bytes)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(bytes);
    if (!entry || entry->groups().value(0) != DesktopEntry::mainGroup() ||
        entry->value(QStringLiteral("Type")) != QLatin1String("Application"))
        return false;
    const QString tryExec = entry->value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && !findProgram(tryExec))
        return false;
    const QString exec = entry->value(QStringLiteral("Exec"));
    if (exec.isEmpty())
        return true;
    QStringList argv;
    return splitDesktopExec(exec, &argv) && !argv.isEmpty() && findProgram(argv.first());
}

} // namespace

MimeApps MimeApps::load()
{
    MimeApps out;
    const QString home = envOr("HOME", QDir::homePath());
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString configHome = QDir::cleanPath(envOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config")));
    const QString dataHome = QDir::cleanPath(envOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share")));
    const QStringList dataDirs =
        QStringList{dataHome} + envList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share/:/usr/share/"));

    // MIME aliases and parents first: the lists are read by unaliased type.
    for (const QString& dir : dataDirs) {
        const auto pairs = [&](const char* name, const std::function<void(const QString&, const QString&)>& take) {
            const QByteArray bytes =
                readDesktopFile(dir + QStringLiteral("/mime/") + QLatin1String(name), kMaxListBytes);
            for (const QByteArray& line : bytes.split('\n')) {
                const QList<QByteArray> parts = line.trimmed().split(' ');
                take(QString::fromUtf8(parts.value(0)), QString::fromUtf8(parts.value(1)));
            }
        };
        pairs("aliases", [&](const QString& alias, const QString& type) {
            if (!alias.isEmpty() && !type.isEmpty() && !out.m_aliases.contains(alias))
                out.m_aliases.insert(alias, type);
        });
        pairs("subclasses", [&](const QString& type, const QString& parent) {
            if (!type.isEmpty() && !parent.isEmpty())
                expand(out.m_parents[type], {parent});
        });
        pairs("types", [&](const QString& type, const QString&) {
            if (type.contains(QLatin1Char('/')))
                out.m_types << type;
        });
    }
    out.m_types.removeDuplicates();

    out.m_folders.append({configHome, true, {}, {}});
    out.m_userConfig = 0;
    for (const QString& dir : envList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        out.m_folders.append({dir, true, {}, {}});
    out.m_userData = int(out.m_folders.size());
    for (const QString& dir : dataDirs)
        out.m_folders.append({dir + QStringLiteral("/applications"), false, {}, {}});
    for (Folder& folder : out.m_folders) {
        if (!folder.config)
            scanEntries(folder.path, QString(), 0, folder.entries);
        out.readLists(folder, desktops);
    }
    const auto defaultsAsWritten = [](const QString& path, QHash<QString, QString>& into) {
        if (const auto list = parseList(readDesktopFile(path, kMaxListBytes))) {
            for (const QString& type : list->keys(kDefaultGroup))
                into.insert(type, list->rawValue(type, kDefaultGroup));
        }
    };
    out.m_userList = configHome + QStringLiteral("/mimeapps.list");
    defaultsAsWritten(out.m_userList, out.m_userDefaults);
    out.m_applicationsList = out.m_folders.at(out.m_userData).path + QStringLiteral("/mimeapps.list");
    defaultsAsWritten(out.m_applicationsList, out.m_applicationsListDefaults);
    return out;
}

void MimeApps::readLists(Folder& folder, const QStringList& desktops)
{
    for (const QString& desktop : desktops)
        readList(folder, folder.path + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"),
                 ListRole::DesktopSpecific);
    readList(folder, folder.path + QStringLiteral("/mimeapps.list"), ListRole::Main);
    if (folder.config)
        return;
    readList(folder, folder.path + QStringLiteral("/defaults.list"), ListRole::Later);
    readList(folder, folder.path + QStringLiteral("/mimeinfo.cache"), ListRole::Cache);
}

void MimeApps::readList(Folder& folder, const QString& file, ListRole role)
{
    const std::optional<DesktopEntry> list = parseList(readDesktopFile(file, kMaxListBytes));
    if (!list)
        return;
    if (role == ListRole::Main || role == ListRole::Cache) {
        const bool cache = role == ListRole::Cache;
        const QString addedGroup = cache ? kCacheGroup : kAddedGroup;
        for (const QString& type : list->keys(addedGroup)) {
            Tweaks& t = folder.tweaks[unalias(type)];
            expand(cache ? t.cached : t.added, list->listValue(type, addedGroup), t.removed);
        }
        for (const QString& type : list->keys(kRemovedGroup)) {
            Tweaks& t = folder.tweaks[unalias(type)];
            expand(t.removed, list->listValue(type, kRemovedGroup), t.added);
        }
    }
    // The user's own list and the applications folder's: their defaults are taken as written (load), so that a view
    // can change them.
    const bool asWritten =
        &folder == &m_folders.at(m_userConfig) || (m_userData >= 0 && &folder == &m_folders.at(m_userData));
    if (role == ListRole::Main && asWritten)
        return;
    for (const QString& type : list->keys(kDefaultGroup)) {
        Tweaks& t = folder.tweaks[unalias(type)];
        expand(role == ListRole::Later ? t.laterDefaults : t.defaults, list->listValue(type, kDefaultGroup));
    }
}

QString MimeApps::unalias(const QString& type) const
{
    return m_aliases.value(type, type);
}

QStringList MimeApps::allTypes() const
{
    return m_types;
}

QStringList MimeApps::ancestors(const QString& type) const
{
    return typeAndParents(type).mid(1);
}

QStringList MimeApps::typeAndParents(const QString& type) const
{
    QStringList out{unalias(type)};
    for (qsizetype i = 0; i < out.size() && out.size() < kMaxTypeChain; ++i) {
        const QString current = unalias(out.at(i));
        expand(out, QStringList{current} + m_parents.value(current));
    }
    return out;
}

bool MimeApps::isMasked(int folder, const QString& id) const
{
    for (int i = 0; i < folder; ++i) {
        if (m_folders.at(i).entries.contains(id))
            return true;
    }
    return false;
}

bool MimeApps::isInstalled(const QString& id, const View& view) const
{
    if (view.installedIds.contains(id))
        return true;
    for (const Folder& folder : m_folders) {
        const QString file = folder.entries.value(id);
        if (file.isEmpty())
            continue;
        auto known = m_installed.constFind(file);
        if (known == m_installed.cend())
            known = m_installed.insert(file, startable(readDesktopFile(file, kMaxEntryBytes)));
        if (*known)
            return true;
    }
    return false;
}

QStringList MimeApps::additions(int folder, const QString& type, const View& view) const
{
    const Tweaks t = m_folders.at(folder).tweaks.value(type);
    QStringList cached = folder == m_userData && view.userCache ? view.userCache->value(type) : t.cached;
    cached.removeIf([&view](const QString& id) { return view.withoutCachedIds.contains(id); });
    QStringList out = t.added;
    expand(out, cached, t.removed);
    return out;
}

void MimeApps::appendListDefaults(QStringList& results, const QHash<QString, QString>& written, const QString& type,
                                  const QHash<QString, QString>& without, const QHash<QString, QString>& extra) const
{
    const auto own = written.constFind(type);
    const auto left = without.constFind(type);
    if (own != written.cend() && (left == without.cend() || *left != *own)) {
        DesktopEntry line;
        line.setRawValue(type, *own, kDefaultGroup);
        expand(results, line.listValue(type, kDefaultGroup));
    }
    if (extra.contains(type))
        expand(results, {extra.value(type)});
}

QString MimeApps::defaultFor(const QString& type, const View& view) const
{
    QStringList blocklist;
    for (const QString& t : typeAndParents(type)) {
        QStringList results;
        for (int j = 0; j < m_folders.size(); ++j) {
            const Tweaks tweaks = m_folders.at(j).tweaks.value(t);
            expand(results, tweaks.defaults); // the desktop's own lists come first
            if (j == m_userConfig)
                appendListDefaults(results, m_userDefaults, t, view.withoutUserDefaults, {});
            else if (j == m_userData)
                appendListDefaults(results, m_applicationsListDefaults, t, view.withoutApplicationsListDefaults,
                                   view.extraApplicationsListDefaults);
            expand(results, tweaks.laterDefaults);
        }
        for (int j = 0; j < m_folders.size(); ++j) {
            for (const QString& id : additions(j, t, view)) {
                if (!isMasked(j, id) && !blocklist.contains(id) && !results.contains(id))
                    results << id;
            }
            for (const QString& id : m_folders.at(j).tweaks.value(t).removed) {
                if (!isMasked(j, id) && !blocklist.contains(id) && !results.contains(id))
                    blocklist << id;
            }
        }
        for (const QString& id : results) {
            if (isInstalled(id, view))
                return id;
        }
    }
    return {};
}

QHash<QString, QStringList> MimeApps::userCacheFromEntries(const QHash<QString, QByteArray>& replaced) const
{
    QHash<QString, QString> files;
    if (m_userData >= 0)
        scanEntries(m_folders.at(m_userData).path, QString(), 0, files);
    QSet<QString> ids(files.keyBegin(), files.keyEnd());
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
        ids.insert(it.key());
    QHash<QString, QStringList> out;
    for (const QString& id : ids) {
        const QByteArray bytes =
            replaced.contains(id) ? replaced.value(id) : readDesktopFile(files.value(id), kMaxEntryBytes);
        const std::optional<DesktopEntry> entry = DesktopEntry::parse(bytes);
        // update-desktop-database takes every entry that reads, except a hidden one.
        if (bytes.isEmpty() || !entry || entry->boolValue(QStringLiteral("Hidden")))
            continue;
        for (const QString& type : entry->listValue(QStringLiteral("MimeType"))) {
            if (type.contains(QLatin1Char('/')))
                expand(out[unalias(type)], {id});
        }
    }
    for (QStringList& list : out)
        std::sort(list.begin(), list.end());
    return out;
}

} // namespace glim::platform
