#pragma once
// Windows path forms the program still meets (settings, peers, archive entries): drive letters, network paths and
// the long-path prefix, and the network drives the user mapped (recorded under HKCU\Network\<letter> in the emulated
// registry). Every such rule lives here.

#include <QString>

namespace glim::platform {

// "X:" at the start, X a letter.
bool hasDriveLetter(const QString& path);

// A path in one of the Windows forms, "/" separated: a drive ("C:\dir\f", "C:"), a network path ("\\srv\share\f",
// also behind the long-path prefix). Any other path is returned as it is: outside those forms a backslash is part of
// a name ("a\b.txt" is one file, not b.txt in a).
QString windowsFormToSlashes(const QString& path);

// "\\?\C:\a" -> "C:\a", "\\?\UNC\srv\share" -> "\\srv\share"; anything else unchanged.
QString stripLongPathPrefix(const QString& path);

// Whether the letter is a mapped network drive.
bool isMappedDrive(QChar letter);
// The network path a drive letter maps to ("\\srv\share"), kept for the run once read; empty when it maps nowhere.
QString mappedDriveTarget(QChar letter);

// `rest` (what follows "X:") below the network path `target`, cleaned, in the "//srv/share/..." form.
QString joinNetworkPath(const QString& target, const QString& rest);

} // namespace glim::platform
