#pragma once
// The suffixes the folder viewer takes (archives), without the viewer: the family registration needs them at start.

#include <QStringList>

namespace glim_dirs {

// The archive suffixes, sorted, with the user's extra and excluded suffixes applied.
QStringList supportedSuffixes();

} // namespace glim_dirs
