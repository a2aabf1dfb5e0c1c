/*
 * Places an installation on the user's desktop and takes it off again, keeping no record of what
 * was written. add() writes the icon, the entries and the command link one after another, and a
 * failure in one does not stop the rest. remove() works out ownership from what is on disk: an
 * entry or link is this installation's while its target lies under the installation folder. Both
 * take their paths from places(), so a path changed there moves for both.
 */
#include "desktopentries.h"

#include "setuplog.h"
#include "setupprofile.h"
#include "setuputilities.h"

#include "platform/desktopplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace setup_desktop {

namespace {

const QString kIconName = QStringLiteral("tovak-glim");
constexpr int kIconSize = 256;

// An empty target counts as not owned, so remove() skips an entry for which no target could be
// read.
bool belongsTo(const QString& installDir, const QString& target)
{
    return !target.isEmpty() && setup_utils::isPathUnderRoot(installDir, target);
}

bool writeIcon(const QString& path)
{
    QFile source(QStringLiteral(":/logo.png"));
    if (!source.open(QIODevice::ReadOnly) || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the icon only in commit(), so a failed or
    // empty write leaves the previous icon intact.
    return file.open(QIODevice::WriteOnly) && file.write(source.readAll()) > 0 && file.commit();
}

bool linkCommand(const QString& link, const QString& program)
{
    const QFileInfo info(link);
    if (info.isSymLink()) {
        // exists() follows the link, so a link to another program is refused only while that
        // program is there. A dangling link, or one into this program's own folder, is replaced.
        if (!belongsTo(QFileInfo(program).path(), info.symLinkTarget()) && info.exists()) {
            SETUP_ERROR() << "desktop: a command of another program is in the way:" << link;
            return false;
        }
        // This removes the link itself, not its target. It has to go first because QFile::link()
        // fails when the name is already taken.
        QFile::remove(link);
    } else if (info.exists()) {
        SETUP_ERROR() << "desktop: a file of the user's is in the way:" << link;
        return false;
    }
    return QDir().mkpath(info.path()) && QFile::link(program, link);
}

} // namespace

Places places()
{
    using namespace glim::platform;
    return {menuEntriesDir() + QStringLiteral("/tovak-glim.desktop"),
            menuEntriesDir() + QStringLiteral("/tovak-glim-uninstall.desktop"), themeIconPath(kIconName, kIconSize),
            desktopFolder() + QLatin1Char('/') + setup_profile::appName() + QStringLiteral(".desktop"),
            userProgramPathDir() + QStringLiteral("/glim")};
}

bool add(const QString& installDir)
{
    const QString dir = setup_utils::normalizeDirPath(installDir);
    const QString app = setup_profile::appName();
    const QString program = dir + QLatin1String(setup_profile::kAppExe);
    const QString uninstaller = dir + QLatin1String(setup_profile::kUninstExe);
    const Places p = places();
    bool ok = true;
    if (!writeIcon(p.icon)) {
        SETUP_ERROR() << "desktop: icon not written:" << p.icon;
        ok = false;
    }
    glim::platform::MenuEntry entry;
    entry.name = app;
    entry.comment = QLatin1String(setup_profile::kInstallTagline);
    entry.program = program;
    entry.icon = kIconName;
    entry.categories = QStringLiteral("Utility;");
    // The target is what remove() later reads back to test ownership, so it must lie under
    // installDir.
    entry.target = program;
    for (const QString& path : {p.menuEntry, p.launcher}) {
        if (!glim::platform::writeMenuEntry(path, entry)) {
            SETUP_ERROR() << "desktop: entry not written:" << path;
            ok = false;
        }
    }
    // The copy keeps the icon name and the category; the fields that tell the two entries apart
    // are set anew.
    glim::platform::MenuEntry uninstall = entry;
    uninstall.name = QStringLiteral("Uninstall %1").arg(app);
    uninstall.comment = QLatin1String(setup_profile::kUninstallTagline);
    uninstall.program = uninstaller;
    uninstall.arguments = {QStringLiteral("--uninstall")};
    uninstall.target = uninstaller;
    if (!glim::platform::writeMenuEntry(p.uninstallMenuEntry, uninstall)) {
        SETUP_ERROR() << "desktop: entry not written:" << p.uninstallMenuEntry;
        ok = false;
    }
    if (!linkCommand(p.command, program)) {
        SETUP_ERROR() << "desktop: command link not made:" << p.command;
        ok = false;
    }
    qDebug() << "[SetupWorker]"
             << "desktop: menu entries, icon, launcher and command for" << dir << (ok ? "made" : "made in part");
    return ok;
}

void remove(const QString& installDir)
{
    const QString dir = setup_utils::normalizeDirPath(installDir);
    const Places p = places();
    bool menuGone = false;
    for (const QString& path : {p.menuEntry, p.uninstallMenuEntry, p.launcher}) {
        if (!belongsTo(dir, glim::platform::menuEntryTarget(path)))
            continue;
        // Only the two menu entries count towards removing the icon; taking away the launcher
        // alone leaves it.
        if (QFile::remove(path))
            menuGone = menuGone || path != p.launcher;
        else
            SETUP_ERROR() << "desktop: entry not removed:" << path;
    }
    // The icon goes with the menu entries it was installed for; a menu entry of another installation keeps it.
    if (menuGone && glim::platform::menuEntryTarget(p.menuEntry).isEmpty() &&
        glim::platform::menuEntryTarget(p.uninstallMenuEntry).isEmpty() && QFileInfo(p.icon).isFile() &&
        !QFileInfo(p.icon).isSymLink())
        QFile::remove(p.icon);
    // A regular file at the command's path is never removed, whatever it contains.
    const QFileInfo command(p.command);
    if (command.isSymLink() && belongsTo(dir, command.symLinkTarget()))
        QFile::remove(p.command);
}

} // namespace setup_desktop
