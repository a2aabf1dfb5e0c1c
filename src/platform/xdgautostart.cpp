#include "platform/xdgautostart.h"
#include "platform/platformlog.h"

#include "platform/core/files.h"
#include "platform/desktopentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace glim::platform {

namespace {

// A start-up entry is a few lines; anything larger is not ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

// The first word of an Exec value (after the value's own unescaping): quoted or plain.
QString firstExecWord(const QString& exec)
{
    QString word;
    qsizetype i = 0;
    while (i < exec.size() && exec.at(i) == QLatin1Char(' '))
        ++i;
    if (i < exec.size() && exec.at(i) == QLatin1Char('"')) {
        for (++i; i < exec.size() && exec.at(i) != QLatin1Char('"'); ++i) {
            if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size())
                ++i;
            word += exec.at(i);
        }
    } else {
        for (; i < exec.size() && exec.at(i) != QLatin1Char(' '); ++i)
            word += exec.at(i);
    }
    return word.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace

QString autostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString autostartEntryPath(const QString& id)
{
    return autostartFolder() + QLatin1Char('/') + id + QStringLiteral(".desktop");
}

QString logonTaskAutostartId(const QString& taskName)
{
    QString id = QStringLiteral("glim-task-");
    for (const QChar c : taskName.toLower())
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
                  ? c
                  : QChar(QLatin1Char('_'));
    return id;
}

QString desktopExecLine(const QString& program, const QStringList& arguments)
{
    QString exec = desktopExecArgument(program);
    for (const QString& a : arguments)
        exec += QLatin1Char(' ') + desktopExecArgument(a);
    return exec;
}

bool writeAutostartEntry(const QString& id, const QString& name, const QString& program, const QStringList& arguments,
                         const QString& workingDirectory)
{
    if (!QDir().mkpath(autostartFolder())) {
        qCWarning(lcPlatform) << "[autostart] cannot create" << autostartFolder();
        return false;
    }
    QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nExec=%3\nTryExec=%4\n")
            .arg(desktopEntryEscape(name), desktopEntryEscape(QStringLiteral("Starts %1 at login").arg(name)),
                 desktopEntryEscape(desktopExecLine(program, arguments)), desktopEntryEscape(program));
    if (!workingDirectory.isEmpty())
        entry += QStringLiteral("Path=%1\n").arg(desktopEntryEscape(workingDirectory));
    entry += QStringLiteral("Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    QSaveFile file(autostartEntryPath(id));
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcPlatform) << "[autostart] cannot write" << autostartEntryPath(id) << file.errorString();
        return false;
    }
    qCDebug(lcPlatform) << "[autostart] wrote" << autostartEntryPath(id);
    return true;
}

bool removeAutostartEntry(const QString& id)
{
    const QString path = autostartEntryPath(id);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    const bool ok = QFile::remove(path);
    qCDebug(lcPlatform) << "[autostart] removed" << path << ok;
    return ok;
}

QString autostartEntryProgram(const QString& id)
{
    const OpenedFile opened = openRegularFileForRead(QFile::encodeName(autostartEntryPath(id)).toStdString());
    if (opened.handle < 0)
        return QString();
    QByteArray data;
    if (opened.size <= kMaxEntryBytes) {
        data.resize(kMaxEntryBytes + 1);
        qsizetype total = 0;
        while (total < data.size()) {
            const std::int64_t n = readFile(opened.handle, data.data() + total, std::size_t(data.size() - total));
            if (n <= 0)
                break;
            total += qsizetype(n);
        }
        data.truncate(total);
    }
    closeFile(opened.handle);
    if (data.isEmpty() || data.size() > kMaxEntryBytes)
        return QString();
    bool inEntry = false;
    QString program;
    for (const QByteArray& raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (line == QLatin1String("Hidden=true") || line == QLatin1String("X-GNOME-Autostart-enabled=false"))
            return QString();
        if (line.startsWith(QLatin1String("Exec=")))
            program = firstExecWord(desktopEntryUnescape(line.mid(5)));
    }
    return program;
}

} // namespace glim::platform
