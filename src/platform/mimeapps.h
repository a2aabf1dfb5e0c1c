#pragma once
// Which application opens a file type on a freedesktop desktop, as GLib's GIO answers it (gio open, gio mime, the
// file managers built on it): for the type and then each of its parent types, the [Default Applications] of every
// mimeapps.list first, then the associations ([Added Associations], the applications folders' mimeinfo.cache) in the
// order of the configuration and data folders, less [Removed Associations]; the first of them that is installed wins.
// An entry in the user's own applications folder thus becomes the default wherever no default is written. Read from
// the session's files, bounded in count and size; nothing here changes them. Two lists are read as written, so that a
// view can leave lines out or add some: the user's own ($XDG_CONFIG_HOME/mimeapps.list) and the one in the user's
// applications folder ($XDG_DATA_HOME/applications/mimeapps.list), whose defaults come after the configuration
// folders' and before every association.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace glim::platform {

class MimeApps {
public:
    // A change to what is read, to ask what would open a type without something, or after something.
    struct View {
        // Desktop ids whose associations from the applications folders' caches don't count (their explicit
        // mentions in mimeapps.list do).
        QSet<QString> withoutCachedIds;
        // The user's applications folder's cache as it will be (type -> ids), in place of the one on disk.
        std::optional<QHash<QString, QStringList>> userCache;
        // Lines of the user's mimeapps.list [Default Applications] that don't count (type -> the value as written).
        QHash<QString, QString> withoutUserDefaults;
        // The same for the applications folder's mimeapps.list, and lines added to it (type -> desktop id).
        QHash<QString, QString> withoutApplicationsListDefaults;
        QHash<QString, QString> extraApplicationsListDefaults;
        // Desktop ids counted as installed whatever the folders hold.
        QSet<QString> installedIds;
    };

    // Reads the session: $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME, $XDG_DATA_DIRS and XDG_CURRENT_DESKTOP.
    static MimeApps load();

    // The desktop id of the application that opens files of the type; empty when none does.
    QString defaultFor(const QString& type, const View& view = View()) const;
    // Every type the MIME database names (aliases resolved).
    QStringList allTypes() const;
    QString unalias(const QString& type) const;
    // The type's parents, grandparents and so on, each once (aliases resolved); not the type itself.
    QStringList ancestors(const QString& type) const;
    // The user's mimeapps.list ($XDG_CONFIG_HOME/mimeapps.list) and its [Default Applications] as written.
    QString userListPath() const { return m_userList; }
    const QHash<QString, QString>& userDefaults() const { return m_userDefaults; }
    // The applications folder's mimeapps.list and its [Default Applications] as written.
    QString applicationsListPath() const { return m_applicationsList; }
    const QHash<QString, QString>& applicationsListDefaults() const { return m_applicationsListDefaults; }

    // What update-desktop-database writes into the cache of the user's applications folder (type -> ids, sorted),
    // from the entries there; `replaced` stands in for the entries of those ids (the bytes they will have, or
    // empty bytes for an entry that will be gone).
    QHash<QString, QStringList> userCacheFromEntries(const QHash<QString, QByteArray>& replaced) const;

private:
    struct Tweaks {
        QStringList added;         // [Added Associations] of the folder's mimeapps.list
        QStringList removed;       // its [Removed Associations], less what it adds
        QStringList cached;        // the folder's mimeinfo.cache
        QStringList defaults;      // [Default Applications] of its lists before its mimeapps.list, in their order
        QStringList laterDefaults; // those of its defaults.list, read after its mimeapps.list
    };
    struct Folder {
        QString path;
        bool config = false;
        QHash<QString, Tweaks> tweaks;   // by unaliased type
        QHash<QString, QString> entries; // desktop id -> file (data folders)
    };

    enum class ListRole { DesktopSpecific, Main, Later, Cache };
    void readLists(Folder& folder, const QStringList& desktops);
    void readList(Folder& folder, const QString& file, ListRole role);
    void appendListDefaults(QStringList& results, const QHash<QString, QString>& written, const QString& type,
                            const QHash<QString, QString>& without, const QHash<QString, QString>& extra) const;
    QStringList typeAndParents(const QString& type) const;
    bool isMasked(int folder, const QString& id) const;
    bool isInstalled(const QString& id, const View& view) const;
    QStringList additions(int folder, const QString& type, const View& view) const;

    QList<Folder> m_folders;
    int m_userConfig = -1; // index of $XDG_CONFIG_HOME
    int m_userData = -1;   // index of $XDG_DATA_HOME/applications
    QString m_userList;
    QHash<QString, QString> m_userDefaults;
    QString m_applicationsList;
    QHash<QString, QString> m_applicationsListDefaults;
    QHash<QString, QString> m_aliases;
    QHash<QString, QStringList> m_parents;
    QStringList m_types;
    mutable QHash<QString, bool> m_installed; // by entry file
};

} // namespace glim::platform
