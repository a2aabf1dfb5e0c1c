#include "platform/xdgautostart.h"

#include "platform/glimentries.h"
#include "platform/platformlog.h"

#include <QFileInfo>

namespace glim::platform {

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

PlaceOutcome writeAutostartEntry(const QString& id, const QString& name, const QString& program,
                                 const QStringList& arguments, const QString& workingDirectory)
{
    GlimEntry entry;
    entry.purpose = GlimEntry::Purpose::Autostart;
    entry.name = name;
    entry.comment = QStringLiteral("Starts %1 at login").arg(name);
    entry.exec = QStringList{program} + arguments;
    entry.workingDirectory = workingDirectory;
    entry.installation = QFileInfo(program).absolutePath();
    const PlaceOutcome out = writeGlimEntry(autostartEntryPath(id), glimDesktopEntry(entry));
    if (out.done())
        qCDebug(lcPlatform) << "[autostart] wrote" << out.path;
    return out;
}

PlaceOutcome removeAutostartEntry(const QString& id)
{
    const PlaceOutcome out = removeGlimEntry(autostartEntryPath(id));
    qCDebug(lcPlatform) << "[autostart] removed" << out.path << out.done();
    return out;
}

QString autostartEntryProgram(const QString& id)
{
    return autostartEntryProgramAt(autostartEntryPath(id));
}

QString autostartEntryProgramAt(const QString& path)
{
    const PlaceFile file = readPlace(path, 64 * 1024);
    if (!isGlimEntryFile(file))
        return {};
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(file.bytes);
    if (entry->boolValue(QStringLiteral("Hidden")) || (entry->contains(QStringLiteral("X-GNOME-Autostart-enabled")) &&
                                                       !entry->boolValue(QStringLiteral("X-GNOME-Autostart-enabled"))))
        return {};
    const QStringList argv = entry->exec();
    return argv.isEmpty() ? QString() : argv.first();
}

} // namespace glim::platform
