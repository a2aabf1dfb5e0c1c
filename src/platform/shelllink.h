#pragma once
// Shell links ("Glim.lnk"). This system has no link format of its own that the desktop starts, so a link is a
// freedesktop desktop entry saved under the link's name, carrying Glim's mark: the desktop shows it, and
// readShellLink gives back what IShellLink would (target and working folder).

#include "platform/sharedplaces.h"

#include <QString>

namespace glim::platform {

struct ShellLink {
    QString target;           // the program, absolute
    QString workingDirectory; // the folder it starts in
};

// Saves the link atomically; false when it could not be written or a file that isn't Glim's is at the name.
bool createShellLink(const QString& linkPath, const QString& targetPath);

// Reads a link written by createShellLink, by a build before Glim's mark, or in the TryExec form of builds before
// that carries the mark; false when the file is missing or is no link of Glim's.
bool readShellLink(const QString& linkPath, ShellLink* link);
// Whether a file at a place is such a link.
bool isShellLinkFile(const PlaceFile& file);

} // namespace glim::platform
