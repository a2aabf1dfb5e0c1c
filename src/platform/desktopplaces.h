#pragma once
// Where an installation meets the desktop when no emulation root is named: the per-user program folder
// (~/.local/opt, this system's "Program Files" for one user), the menu's entries ($XDG_DATA_HOME/applications), the
// icon theme ($XDG_DATA_HOME/icons/hicolor), the desktop folder (xdg-user-dirs' DESKTOP) and the user's program path
// (~/.local/bin, this system's "App Paths"). With an emulation root (tests) none of these is used: everything stays
// under that root.

#include <QString>
#include <QStringList>

namespace glim::platform {

// True when no emulation root is named (GLIM_EMU_ROOT unset): the installer's places are the desktop's real ones.
bool usesRealDesktopPlaces();

// ~/.local/opt
QString userProgramsDir();
// $XDG_DATA_HOME/applications (XDG_DATA_HOME defaults to ~/.local/share)
QString menuEntriesDir();
// $XDG_DATA_HOME/icons/hicolor/<size>x<size>/apps/<name>.png
QString themeIconPath(const QString& name, int size);
// ~/.local/bin
QString userProgramPathDir();
// The desktop folder the file manager shows (xdg-user-dirs' DESKTOP, else ~/Desktop).
QString desktopFolder();

struct MenuEntry {
    QString name;
    QString comment;
    QString program;       // absolute
    QStringList arguments; // after the program
    QString icon;          // a theme icon name or an absolute path; may be empty
    QString categories;    // "Utility;"
    QString target;        // kept as X-Glim-Target (what the entry belongs to)
};

// The Exec= value of a program and its arguments: each quoted as the desktop entry format asks (its reserved
// characters escaped, '%' doubled), then escaped as a string value.
QString desktopExecValue(const QString& program, const QStringList& arguments);
// Writes a desktop entry of type Application atomically, executable by its owner (desktops start only those).
bool writeMenuEntry(const QString& path, const MenuEntry& entry);
// The X-Glim-Target of a desktop entry written by writeMenuEntry or createShellLink; empty when none.
QString menuEntryTarget(const QString& path);

} // namespace glim::platform
