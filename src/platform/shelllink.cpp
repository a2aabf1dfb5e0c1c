#include "platform/shelllink.h"

#include "platform/sharedplaces.h"

#include <QFileInfo>

namespace glim::platform {

namespace {
const QString kTargetKey = QStringLiteral("X-Glim-Target");
}

bool createShellLink(const QString& linkPath, const QString& targetPath)
{
    const QFileInfo target(targetPath);
    DesktopEntry entry;
    entry.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    entry.setValue(QStringLiteral("Name"), QFileInfo(linkPath).completeBaseName());
    entry.setExec({target.absoluteFilePath()});
    entry.setValue(QStringLiteral("Path"), target.absolutePath());
    entry.setValue(kTargetKey, target.absoluteFilePath());
    entry.setInstallation(target.absolutePath());
    // The desktop starts only entries it may execute; a link of an older build is Glim's to replace.
    return writeOwnedFile(linkPath, entry.toBytes(), true, [](const PlaceFile& f) { return isShellLinkFile(f); })
        .done();
}

bool readShellLink(const QString& linkPath, ShellLink* link)
{
    const std::optional<DesktopEntry> entry = readPlaceEntry(linkPath);
    // The target key is Glim's own: a build before the mark wrote it too.
    if (!entry || entry->value(kTargetKey).isEmpty())
        return false;
    if (link)
        *link = {entry->value(kTargetKey), entry->value(QStringLiteral("Path"))};
    return true;
}

bool isShellLinkFile(const PlaceFile& file)
{
    if (file.kind != PlaceFile::Kind::File)
        return false;
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(file.bytes);
    return entry && !entry->value(kTargetKey).isEmpty();
}

} // namespace glim::platform
