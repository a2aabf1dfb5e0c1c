#include "platform/fileassociations.h"

#include "platform/sharedplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace glim::platform {

namespace {

// Association lists and desktop entries are a few kilobytes; a larger file is no list of ours to read.
constexpr qint64 kMaxListBytes = 1024 * 1024;

// The [group] of a desktop-entry style file as key -> value (the last of repeated keys). Only regular files (a pipe
// in the file's place would hold the open) up to kMaxListBytes that read as key files count.
QHash<QString, QString> readGroup(const QString& path, const QString& group)
{
    QHash<QString, QString> out;
    const std::optional<DesktopEntry> file =
        DesktopEntry::parse(readDesktopFile(path, kMaxListBytes), {kMaxListBytes, 100000, 256});
    if (!file)
        return out;
    for (const QString& key : file->keys(group))
        out.insert(key, file->value(key, group));
    return out;
}

QStringList dataDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home;
    QString rest = qEnvironmentVariable("XDG_DATA_DIRS");
    if (rest.isEmpty())
        rest = QStringLiteral("/usr/local/share:/usr/share");
    dirs << rest.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QStringList configDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.config");
    dirs << home;
    QString rest = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (rest.isEmpty())
        rest = QStringLiteral("/etc/xdg");
    dirs << rest.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

// The association lists in the order the freedesktop specification gives them precedence.
QStringList mimeappsLists()
{
    QStringList files;
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : configDirs()) {
        for (const QString& d : desktops)
            files << dir + QLatin1Char('/') + d + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    for (const QString& dir : dataDirs()) {
        for (const QString& d : desktops)
            files << dir + QStringLiteral("/applications/") + d + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/applications/mimeapps.list");
    }
    for (const QString& dir : dataDirs())
        files << dir + QStringLiteral("/applications/defaults.list");
    return files;
}

// A desktop file id ("org.gnome.gedit.desktop", or "kde-foo.desktop" for applications/kde/foo.desktop) to its file.
QString findDesktopFile(const QString& id)
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return {};
    for (const QString& dir : dataDirs()) {
        const QString direct = dir + QStringLiteral("/applications/") + id;
        if (QFileInfo(direct).isFile())
            return direct;
        const QString nested = dir + QStringLiteral("/applications/") + QString(id).replace(QLatin1Char('-'), '/');
        if (QFileInfo(nested).isFile())
            return nested;
    }
    return {};
}

bool usableEntry(const QString& path, DefaultApplication* app)
{
    const QHash<QString, QString> entry = readGroup(path, QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true") || entry.value(QStringLiteral("Exec")).isEmpty())
        return false;
    if (entry.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application"))
        return false;
    app->desktopFile = path;
    app->name = entry.value(QStringLiteral("Name"));
    app->exec = entry.value(QStringLiteral("Exec"));
    return true;
}

bool defaultForExactType(const QString& mimeType, DefaultApplication* app)
{
    for (const QString& list : mimeappsLists()) {
        const QHash<QString, QString> defaults = readGroup(list, QStringLiteral("Default Applications"));
        const QString ids = defaults.value(mimeType);
        if (ids.isEmpty())
            continue;
        for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString path = findDesktopFile(id.trimmed());
            if (!path.isEmpty() && usableEntry(path, app))
                return true;
        }
    }
    return false;
}

} // namespace

QString FileAssociations::mimeTypeForSuffix(const QString& suffix)
{
    QString s = suffix;
    while (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    if (s.isEmpty())
        return {};
    const QMimeType t = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + s, QMimeDatabase::MatchExtension);
    if (!t.isValid() || t.isDefault())
        return {};
    return t.name();
}

bool FileAssociations::isKnownMimeType(const QString& name)
{
    if (!name.contains(QLatin1Char('/')))
        return false;
    const QMimeType t = QMimeDatabase().mimeTypeForName(name);
    return t.isValid();
}

QString FileAssociations::typeDescription(const QString& mimeType)
{
    const QMimeType t = QMimeDatabase().mimeTypeForName(mimeType);
    return t.isValid() ? t.comment() : QString();
}

QString FileAssociations::perceivedType(const QString& mimeType)
{
    const QMimeType t = QMimeDatabase().mimeTypeForName(mimeType);
    if (!t.isValid())
        return {};
    const QString name = t.name();
    if (name.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (name.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audio");
    if (name.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    if (name.startsWith(QLatin1String("text/")) || t.inherits(QStringLiteral("text/plain")))
        return QStringLiteral("text");
    static const QSet<QString> archives = {
        QStringLiteral("application/zip"),
        QStringLiteral("application/x-7z-compressed"),
        QStringLiteral("application/x-tar"),
        QStringLiteral("application/gzip"),
        QStringLiteral("application/x-bzip2"),
        QStringLiteral("application/x-xz"),
        QStringLiteral("application/vnd.rar"),
        QStringLiteral("application/x-rar"),
        QStringLiteral("application/x-compressed-tar"),
        QStringLiteral("application/zstd"),
    };
    if (archives.contains(name))
        return QStringLiteral("compressed");
    return {};
}

bool FileAssociations::defaultApplication(const QString& mimeType, DefaultApplication* app)
{
    QMimeDatabase db;
    const QMimeType t = db.mimeTypeForName(mimeType);
    QStringList queue{t.isValid() ? t.name() : mimeType};
    QSet<QString> seen;
    // Breadth-first over the parents, so text/x-csrc falls back to text/plain's default.
    while (!queue.isEmpty()) {
        const QString name = queue.takeFirst();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        DefaultApplication found;
        if (defaultForExactType(name, &found)) {
            if (app)
                *app = found;
            return true;
        }
        const QMimeType cur = db.mimeTypeForName(name);
        if (cur.isValid())
            queue << cur.parentMimeTypes();
    }
    return false;
}

QString FileAssociations::openCommandFromExec(const QString& exec)
{
    QString out;
    bool fileArg = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c != QLatin1Char('%') || i + 1 >= exec.size()) {
            out += c;
            continue;
        }
        const QChar code = exec.at(++i);
        if (code == QLatin1Char('%')) {
            out += QLatin1Char('%');
        } else if (QStringLiteral("fFuU").contains(code)) {
            if (!fileArg)
                out += QStringLiteral("\"%1\"");
            fileArg = true;
        }
        // %i, %c, %k and the deprecated codes carry nothing a Windows command line has.
    }
    out = out.simplified();
    if (!fileArg)
        out += QStringLiteral(" \"%1\"");
    return out;
}

} // namespace glim::platform
