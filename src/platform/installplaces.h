#pragma once
// Where an installation meets the desktop when no emulation root is named: the per-user program folder
// (~/.local/opt, this system's "Program Files" for one user), the menu's entries (the applications folder), the icon
// theme ($XDG_DATA_HOME/icons/hicolor), the desktop folder and the user's program path (~/.local/bin, this system's
// "App Paths"). The entries themselves are built by glimentries.h. With an emulation root (tests) none of these is
// used: everything stays under that root.

#include "platform/sharedplaces.h"

#include <QString>

namespace glim::platform {

// True when no emulation root is named (GLIM_EMU_ROOT unset): the installer's places are the desktop's real ones.
bool usesRealDesktopPlaces();

// ~/.local/opt
QString userProgramsDir();
// <icon theme>/hicolor/<size>x<size>/apps/<name>.png
QString themeIconPath(const QString& name, int size);

} // namespace glim::platform
