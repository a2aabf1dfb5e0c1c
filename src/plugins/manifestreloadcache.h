#pragma once
// What one reload of the extension state learns from the plug-in packages on disk, kept so that it is learnt once:
// each manifest's parsed text and loaded record (with the file's size and times, so a file changed meanwhile is read
// again) and each resolved canonical path. It lives for one reload only, never longer: files change between two.
// The scan of the install root fills it and hands it on with its result; a scope makes it the thread's active one.

#include "plugins/manifestloader.h"

#include <QHash>
#include <QString>

#include <optional>

class ManifestReloadCache {
public:
    enum class Form { Canonical, Legacy };

    // The cache of the reload running on this thread, or null.
    static ManifestReloadCache* active();

    std::optional<ManifestReadResult> findRead(const QString& manifestPath, const QString& canonicalRoot,
                                               const QString& packageRoot) const;
    void storeRead(const QString& manifestPath, const QString& canonicalRoot, const QString& packageRoot,
                   const ManifestReadResult& read);
    std::optional<ManifestLoadResult> findLoad(const ManifestLoadContext& context, Form form) const;
    void storeLoad(const ManifestLoadContext& context, Form form, const ManifestLoadResult& loaded);
    QString canonicalFilePath(const QString& path);

    // A process command resolved against a package root: the path (empty when refused) and the notes it gave.
    struct Command {
        QString resolved;
        QStringList warnings;
        QStringList errors;
    };
    std::optional<Command> findCommand(const QString& command, const QString& packageRoot,
                                       const QProcessEnvironment& environment) const;
    void storeCommand(const QString& command, const QString& packageRoot, const QProcessEnvironment& environment,
                      const Command& resolved);

    // Ends the reload this cache served: it is emptied, and a scope over it makes none active.
    void close();
    bool isClosed() const { return m_closed; }
    // Every manifest read or loaded through this cache still has the size and modification time it had then, or is
    // still missing.
    bool manifestsUnchanged() const;

private:
    struct Stamp {
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    struct Read {
        Stamp stamp;
        ManifestReadResult result;
    };
    struct Load {
        Stamp stamp;
        QProcessEnvironment environment;
        ManifestLoadResult result;
    };
    static Stamp stampOf(const QString& path);

    QHash<QString, Read> m_reads;
    QHash<QString, Load> m_loads;
    QHash<QString, QString> m_canonical;
    QHash<QString, std::pair<QProcessEnvironment, Command>> m_commands;
    bool m_closed = false;
};

// Makes a cache the thread's active one for its lifetime; the one active before comes back after.
class ManifestReloadScope {
public:
    explicit ManifestReloadScope(ManifestReloadCache* cache);
    ~ManifestReloadScope();
    ManifestReloadScope(const ManifestReloadScope&) = delete;
    ManifestReloadScope& operator=(const ManifestReloadScope&) = delete;

private:
    ManifestReloadCache* m_previous;
};

// QFileInfo(path).canonicalFilePath(), resolved once per reload while one is active.
QString reloadCanonicalPath(const QString& path);
