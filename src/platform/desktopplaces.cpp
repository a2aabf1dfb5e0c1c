#include "platform/desktopplaces.h"

#include "platform/desktopentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace glim::platform {

namespace {

QString home()
{
    return QDir::cleanPath(QDir::homePath());
}

QString dataHome()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::isAbsolutePath(data) ? QDir::cleanPath(data) : home() + QStringLiteral("/.local/share");
}

} // namespace

bool usesRealDesktopPlaces()
{
    return qEnvironmentVariableIsEmpty("GLIM_EMU_ROOT");
}

QString userProgramsDir()
{
    return home() + QStringLiteral("/.local/opt");
}

QString menuEntriesDir()
{
    return dataHome() + QStringLiteral("/applications");
}

QString themeIconPath(const QString& name, int size)
{
    return dataHome() + QStringLiteral("/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name);
}

QString userProgramPathDir()
{
    return home() + QStringLiteral("/.local/bin");
}

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? home() + QStringLiteral("/Desktop") : QDir::cleanPath(desktop);
}

QString desktopExecValue(const QString& program, const QStringList& arguments)
{
    QStringList parts{desktopExecArgument(program)};
    for (const QString& arg : arguments)
        parts << desktopExecArgument(arg);
    return desktopEntryEscape(parts.join(QLatin1Char(' ')));
}

bool writeMenuEntry(const QString& path, const MenuEntry& entry)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + desktopEntryEscape(entry.name) + QLatin1Char('\n');
    if (!entry.comment.isEmpty())
        text += QStringLiteral("Comment=") + desktopEntryEscape(entry.comment) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + desktopExecValue(entry.program, entry.arguments) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + desktopEntryEscape(QFileInfo(entry.program).absolutePath()) + QLatin1Char('\n');
    if (!entry.icon.isEmpty())
        text += QStringLiteral("Icon=") + desktopEntryEscape(entry.icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    if (!entry.categories.isEmpty())
        text += QStringLiteral("Categories=") + desktopEntryEscape(entry.categories) + QLatin1Char('\n');
    if (!entry.target.isEmpty())
        text += QStringLiteral("X-Glim-Target=") + desktopEntryEscape(entry.target) + QLatin1Char('\n');
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

QString menuEntryTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > 64 * 1024)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("[Desktop Entry]"))
        return {};
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("X-Glim-Target=")))
            return desktopEntryUnescape(line.mid(14));
    }
    return {};
}

} // namespace glim::platform
