#pragma once
// Removal of a folder after the calling process has ended: a detached "sh -c 'sleep 1; rm -rf -- "$1"' sh <folder>"
// (the folder passed as an argument, never spliced into the script), with no window and no inherited standard input.

#include <QString>

namespace glim::platform {

// Starts the removal; false (with the reason in *error) when the shell could not be started.
bool removeFolderAfterExit(const QString& folder, QString* error = nullptr);

} // namespace glim::platform
