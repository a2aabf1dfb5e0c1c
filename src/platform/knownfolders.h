#pragma once
// The shell's known folders. The machine-wide ones (program files, the public desktop, the all-users Start menu) have
// no place on this system, so they live under the emulation root (E/knownfolders/<name>); the user's own desktop and
// data folders are the real ones of the desktop (the freedesktop locations), unless the Windows variables name them.

#include <QString>

namespace glim::platform {

enum class KnownFolder {
    ProgramFiles,    // "C:/Program Files"; without an emulation root ~/.local/opt
    ProgramFilesX86, // "C:/Program Files (x86)"
    PublicDesktop,   // FOLDERID_PublicDesktop
    CommonPrograms,  // FOLDERID_CommonPrograms
    UserDesktop,     // the signed-in user's desktop
    LocalAppData,    // %LOCALAPPDATA%
    RoamingAppData,  // %APPDATA%
};

// The folder's absolute path with forward slashes and no trailing slash, created when missing (empty when it can't
// be made).
QString knownFolderPath(KnownFolder folder);

} // namespace glim::platform
