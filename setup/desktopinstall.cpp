/*
 * Puts an installation on the user's desktop and takes it off again, with an ownership test for
 * each place it changes. Entries are tested by the installation they name, the icon and the
 * command by their content or by the fingerprint in the caller's record. take() folds the result
 * of each step into one Outcome, so a place left alone or a failure does not stop the steps after
 * it. The lines add() returns in held have the form recordedAt() reads, so they can be passed back
 * as the record.
 */
#include "desktopinstall.h"

#include "setuplog.h"
#include "setupprofile.h"
#include "setuputilities.h"

#include "explorers/filemanagermenus.h"
#include "platform/applicationentries.h"
#include "platform/glimentries.h"
#include "platform/installplaces.h"
#include "platform/openwith.h"
#include "platform/sharedplaces.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using glim::platform::PlaceFile;
using glim::platform::PlaceOutcome;

namespace glim_setup::desktop {

namespace {

// Names both the icon file in the theme and the icon in the entries; the two must match for the
// desktop to find it.
const QString kIconName = QStringLiteral("tovak-glim");
constexpr int kIconSize = 256;
// The ids GlimViewer's "Open with" writes (the settings dialog's shell registration).
const QString kViewerEntryId = QStringLiteral("GlimViewer");
const QString kPreviewEntryId = QStringLiteral("GlimPreview");

// The prefix keeps a file's fingerprint from ever equalling a link's and makes it non-empty even
// for an empty file.
QString fileFingerprint(const QByteArray& bytes)
{
    return QStringLiteral("sha256=") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString linkFingerprint(const QString& target)
{
    return QStringLiteral("link=") + target;
}

// What the record says Glim put at `path`, empty when it names nothing there.
QString recordedAt(const QStringList& recorded, const QString& path)
{
    // A line is a path, a tab and a fingerprint: for "/a/x.png", a tab and "sha256=ab", asking for
    // "/a/x.png" gives "sha256=ab". The first matching line wins, and a line without a tab (-1) or
    // with an empty path (0) is skipped.
    for (const QString& line : recorded) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0 && line.left(tab) == path)
            return line.mid(tab + 1);
    }
    return {};
}

// Empty for anything that is neither a file nor a link. That would equal the empty string
// recordedAt() gives for an unrecorded path, so the ownership tests check the kind first.
QString fingerprintOf(const PlaceFile& file)
{
    if (file.kind == PlaceFile::Kind::File)
        return fileFingerprint(file.bytes);
    if (file.kind == PlaceFile::Kind::Link)
        return linkFingerprint(file.linkTarget);
    return {};
}

QByteArray iconBytes()
{
    QFile source(QStringLiteral(":/logo.png"));
    return source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
}

// Adds one place's result to the outcome. A place left as it is yields a message but does not
// clear ok; only Failed does. Removals pass no fingerprint, so they add nothing to held.
void take(Outcome& out, const PlaceOutcome& place, const QString& fingerprint = {})
{
    if (place.done() && !fingerprint.isEmpty())
        out.held << place.path + QLatin1Char('\t') + fingerprint;
    if (place.leftInPlace())
        out.leftInPlace << QStringLiteral("%1 was left as it is: it is %2").arg(place.path, place.reasonText());
    if (place.result == PlaceOutcome::Result::Failed) {
        SETUP_ERROR() << "desktop:" << place.path << "not changed:" << place.error;
        out.ok = false;
    }
}

// The form in which entries carry their installation: cleanPath() drops a trailing slash, so
// "/opt/x/" becomes "/opt/x". add() and remove() must use the same form, or remove() would not
// recognise the entries add() wrote.
QString withoutSlash(const QString& dir)
{
    return QDir::cleanPath(glim_setup::utils::normalizeDirPath(dir));
}

} // namespace

// The common source of these paths for add() and remove(). After a change here, remove() no longer
// looks where an earlier installation wrote.
Places places()
{
    using namespace glim::platform;
    const QString apps = applicationsFolder();
    return {apps + QStringLiteral("/tovak-glim.desktop"), apps + QStringLiteral("/tovak-glim-uninstall.desktop"),
            themeIconPath(kIconName, kIconSize),
            desktopFolder() + QLatin1Char('/') + glim_setup::profile::appName() + QStringLiteral(".desktop"),
            userProgramPathFolder() + QStringLiteral("/glim")};
}

Outcome add(const QString& installDir, const QStringList& recorded)
{
    const QString dir = glim_setup::utils::normalizeDirPath(installDir);
    const QString installation = withoutSlash(dir);
    const QString app = glim_setup::profile::appName();
    // The program paths are made by plain concatenation, so dir has to end in a slash;
    // installation is the same folder without it.
    const QString program = dir + QLatin1String(glim_setup::profile::kAppExe);
    const QString uninstaller = dir + QLatin1String(glim_setup::profile::kUninstExe);
    const Places p = places();
    Outcome out;

    // The icon: Glim's while it is the icon this installer carries or the one the record names.
    const QByteArray icon = iconBytes();
    const QString iconRecorded = recordedAt(recorded, p.icon);
    take(out,
         glim::platform::writeOwnedFile(p.icon, icon, false,
                                        [&](const PlaceFile& f) {
                                            // An icon with other bytes, such as one from a
                                            // different installer, passes only through the
                                            // recorded hash. Without a record line iconRecorded is
                                            // empty, which no file's fingerprint equals, so an
                                            // unknown icon is not claimed.
                                            return f.kind == PlaceFile::Kind::File &&
                                                   (f.bytes == icon || fingerprintOf(f) == iconRecorded);
                                        }),
         fileFingerprint(icon));

    glim::platform::GlimEntry entry;
    entry.purpose = glim::platform::GlimEntry::Purpose::Menu;
    entry.name = app;
    entry.comment = QLatin1String(glim_setup::profile::kInstallTagline);
    entry.exec = {program};
    entry.icon = kIconName;
    entry.categories = QStringLiteral("Utility;");
    entry.installation = installation;
    // The menu entry and the launcher are built from the same entry, so one set of bytes gives the
    // fingerprint of both.
    const QByteArray main = glim::platform::glimDesktopEntry(entry).toBytes();
    // Another installation's entries stay its own.
    using glim::platform::EntryOwner;
    take(out,
         glim::platform::writeGlimEntry(p.menuEntry, glim::platform::glimDesktopEntry(entry), false,
                                        EntryOwner::ThisInstallation),
         fileFingerprint(main));
    // The desktop starts a launcher on it only while its owner may execute it.
    take(out,
         glim::platform::writeGlimEntry(p.launcher, glim::platform::glimDesktopEntry(entry), true,
                                        EntryOwner::ThisInstallation),
         fileFingerprint(main));
    // The copy keeps the purpose, icon, category and installation; the last is what lets remove()
    // claim this entry too.
    glim::platform::GlimEntry uninstall = entry;
    uninstall.name = QStringLiteral("Uninstall %1").arg(app);
    uninstall.comment = QLatin1String(glim_setup::profile::kUninstallTagline);
    uninstall.exec = {uninstaller, QStringLiteral("--uninstall")};
    take(out,
         glim::platform::writeGlimEntry(p.uninstallMenuEntry, glim::platform::glimDesktopEntry(uninstall), false,
                                        EntryOwner::ThisInstallation),
         fileFingerprint(glim::platform::glimDesktopEntry(uninstall).toBytes()));

    // The command: Glim's while it is a link to this installation's program or to what the record names.
    const QString commandRecorded = recordedAt(recorded, p.command);
    take(out,
         glim::platform::writeOwnedLink(p.command, program,
                                        [&](const PlaceFile& f) {
                                            // The record matters when the folder changes: with a
                                            // link to "/opt/a/x" and a program now at "/opt/b/x",
                                            // the first test fails, but a recorded "link=/opt/a/x"
                                            // still lets the link be replaced.
                                            return f.kind == PlaceFile::Kind::Link &&
                                                   (f.linkTarget == program || fingerprintOf(f) == commandRecorded);
                                        }),
         linkFingerprint(program));
    // A place left as it is also counts as "made in part", although out.ok stays true for it.
    qDebug() << "[SetupWorker]"
             << "desktop: menu entries, icon, launcher and command for" << dir
             << (out.leftInPlace.isEmpty() && out.ok ? "made" : "made in part");
    return out;
}

Outcome remove(const QString& installDir, const QStringList& recorded, bool clearSettings)
{
    const QString dir = glim_setup::utils::normalizeDirPath(installDir);
    const QString installation = withoutSlash(dir);
    const QString program = dir + QLatin1String(glim_setup::profile::kAppExe);
    const Places p = places();
    Outcome out;
    for (const QString& path : {p.menuEntry, p.uninstallMenuEntry, p.launcher})
        take(out, glim::platform::removeGlimEntry(path, installation));

    // The icon goes with the menu entries it was installed for; a menu entry of another installation keeps it.
    const bool iconUsed = glim::platform::isGlimEntryFile(glim::platform::readPlace(p.menuEntry)) ||
                          glim::platform::isGlimEntryFile(glim::platform::readPlace(p.uninstallMenuEntry));
    // The entries were read back after the removals above, so one that could not be removed keeps
    // its icon as well.
    if (!iconUsed) {
        const QByteArray icon = iconBytes();
        const QString iconRecorded = recordedAt(recorded, p.icon);
        take(out, glim::platform::removeOwned(p.icon, [&](const PlaceFile& f) {
                 return f.kind == PlaceFile::Kind::File && (f.bytes == icon || fingerprintOf(f) == iconRecorded);
             }));
    }
    const QString commandRecorded = recordedAt(recorded, p.command);
    // A link pointed elsewhere since the installation matches neither the program nor the record,
    // so it is not treated as Glim's.
    take(out, glim::platform::removeOwned(p.command, [&](const PlaceFile& f) {
             return f.kind == PlaceFile::Kind::Link && (f.linkTarget == program || fingerprintOf(f) == commandRecorded);
         }));

    // The session's autostart entries that start this installation (the Run entry's and the logon task's).
    const QDir autostart(glim::platform::autostartFolder());
    // entryList() returns a finished list of names, so removing files does not disturb the loop.
    // Entries that are not this installation's are skipped before take() and so are not reported
    // as left in place.
    for (const QString& name : autostart.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden)) {
        const QString path = autostart.filePath(name);
        if (glim::platform::isGlimEntryFile(glim::platform::readPlace(path), installation))
            take(out, glim::platform::removeGlimEntry(path, installation));
    }
    // "Open with": the entries of this installation and the defaults recorded for them.
    if (clearSettings) {
        // One of the two entries naming this installation is enough. If neither does, the
        // registration is not touched, since it may be another installation's.
        const bool ours =
            glim::platform::isGlimEntryFile(
                glim::platform::readPlace(glim::platform::applicationEntryPath(kViewerEntryId)), installation) ||
            glim::platform::isGlimEntryFile(
                glim::platform::readPlace(glim::platform::applicationEntryPath(kPreviewEntryId)), installation);
        if (ours) {
            const glim::platform::OpenWithOutcome gone =
                glim::platform::unregisterOpenWith(kViewerEntryId, kPreviewEntryId, installation);
            for (const PlaceOutcome& place : gone.leftInPlace)
                take(out, place);
            // gone.ok is merged separately, because the places passed to take() are only those
            // left alone and would not show a failure elsewhere.
            out.ok = out.ok && gone.ok;
        }
        // "Open with GlimViewer" in the file managers' context menus, where this installation put it.
        const explorers::FileManagerActionsOutcome menus =
            explorers::removeFileManagerActions(installation);
        // Only menus that were not done are passed on, to become a message or a failure in the
        // outcome.
        for (const explorers::FileManagerMenuOutcome& menu : menus.menus) {
            if (!menu.outcome.done())
                take(out, menu.outcome);
        }
    }
    return out;
}

} // namespace glim_setup::desktop
