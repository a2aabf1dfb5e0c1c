/*
 * Keeps a program's link as a desktop entry and reads it back. What glimLinkTarget finds in an
 * entry decides both whether readShellLink accepts it and whether createShellLink may replace the
 * file already there.
 */
#include "platform/shelllink.h"

#include "platform/glimentries.h"
#include "platform/sharedplaces.h"

#include <QFileInfo>

namespace glim::platform {

bool createShellLink(const QString& linkPath, const QString& targetPath)
{
    const QFileInfo target(targetPath);
    GlimEntry entry;
    entry.purpose = GlimEntry::Purpose::Link;
    // Only the last suffix goes: "Glim 2.1.lnk" gives the name "Glim 2.1".
    entry.name = QFileInfo(linkPath).completeBaseName();
    entry.exec = {target.absoluteFilePath()};
    entry.installation = target.absolutePath();
    // The desktop starts only entries it may execute; a link of an older build is Glim's to replace.
    return writeOwnedFile(linkPath, glimDesktopEntry(entry).toBytes(), true,
                          [](const PlaceFile& f) { return isShellLinkFile(f); })
        .done();
}

bool readShellLink(const QString& linkPath, ShellLink* link)
{
    const std::optional<DesktopEntry> entry = readPlaceEntry(linkPath);
    const QString target = entry ? glimLinkTarget(*entry) : QString();
    if (target.isEmpty())
        return false;
    // A null link merely asks whether the file is a link.
    if (link)
        *link = {target, entry->value(QStringLiteral("Path"))};
    return true;
}

bool isShellLinkFile(const PlaceFile& file)
{
    // Checked first, as only a plain file has bytes worth parsing as an entry.
    if (file.kind != PlaceFile::Kind::File)
        return false;
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(file.bytes);
    return entry && !glimLinkTarget(*entry).isEmpty();
}

} // namespace glim::platform
