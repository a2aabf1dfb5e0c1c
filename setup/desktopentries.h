#pragma once
// What an installation adds to a real desktop (no emulation root): the menu entries "Glim" and "Uninstall Glim",
// Glim's icon in the icon theme, the launcher "Glim.desktop" on the desktop and the command "glim" on the user's
// program path. Uninstall removes exactly these, and only while they still belong to the installation.

#include <QString>
#include <QStringList>

namespace setup_desktop {

struct Places {
    QString menuEntry;          // .../applications/tovak-glim.desktop
    QString uninstallMenuEntry; // .../applications/tovak-glim-uninstall.desktop
    QString icon;               // .../icons/hicolor/256x256/apps/tovak-glim.png
    QString launcher;           // <desktop>/Glim.desktop
    QString command;            // ~/.local/bin/glim
};

Places places();

// Adds them for the installation in installDir; false when one of them could not be made (each failure is logged).
bool add(const QString& installDir);
// Removes those of them that belong to the installation in installDir.
void remove(const QString& installDir);

} // namespace setup_desktop
