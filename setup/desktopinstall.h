#pragma once
// What an installation adds to a real desktop (no emulation root): the menu entries "Glim" and "Uninstall Glim",
// Glim's icon in the icon theme, the launcher "Glim.desktop" on the desktop and the command "glim" on the user's
// program path. These places are the user's too: an entry is replaced or removed only while it carries Glim's mark
// naming this installation (any installation's, when installing), the icon and the command only while they are what
// Glim put there (the installation's record keeps what that was); anything else is left in place and reported.

#include <QString>
#include <QStringList>

namespace glim_setup::desktop {

struct Places {
    QString menuEntry;          // .../applications/tovak-glim.desktop
    QString uninstallMenuEntry; // .../applications/tovak-glim-uninstall.desktop
    QString icon;               // .../icons/hicolor/256x256/apps/tovak-glim.png
    QString launcher;           // <desktop>/Glim.desktop
    QString command;            // ~/.local/bin/glim
};

Places places();

struct Outcome {
    bool ok = true;          // nothing failed (a file left in place is no failure)
    QStringList held;        // what Glim holds at the places now, for the record: "<path>\t<fingerprint>"
    QStringList leftInPlace; // for the user: "<path> was left as it is: <reason>"
};

// Adds them for the installation in installDir; `recorded` is the record of the installation there before (empty
// when none).
Outcome add(const QString& installDir, const QStringList& recorded);
// Removes those of them, and the session's autostart entries, that belong to the installation in installDir; with
// clearSettings also its "Open with" entries and the defaults recorded for them.
Outcome remove(const QString& installDir, const QStringList& recorded, bool clearSettings);

} // namespace glim_setup::desktop
