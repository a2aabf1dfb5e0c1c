#pragma once
// Where the platform layer keeps its state: the emulation root (registry hive, task store, known folders) and the
// per-user runtime folder (message windows, locks, shared-object names). Plain C++, no Qt.

#include <string>

namespace glim::platform {

// $GLIM_EMU_ROOT, else $XDG_DATA_HOME/Tovak/emu (XDG_DATA_HOME defaults to ~/.local/share). Not created here.
std::string emulationRoot();

// $GLIM_RUNTIME_DIR, else $XDG_RUNTIME_DIR/glim, else <temp>/glim-<uid>. Created on first use with mode 0700; it must be
// a real folder (no symlink) owned by the calling user. Empty on failure, with the reason in *error.
std::string runtimeDir(std::string* error = nullptr);

// $TMPDIR, else /tmp, without a trailing slash.
std::string systemTempDir();

// Creates `path` (and missing parents with the default mode) and makes sure the last component is a real folder
// owned by the calling user with mode 0700 (tightened if looser). False, with a reason, when it is a symlink,
// belongs to another user or can't be made.
bool ensurePrivateDir(const std::string& path, std::string* error = nullptr);

// Whether path comparisons distinguish case. Every path comparison of the system asks this one switch.
bool pathsCaseSensitive();

// Per-user base for temporary folders: <systemTempDir>/<prefix>-<uid>, private (see ensurePrivateDir). Empty on
// failure.
std::string userTempBase(const std::string& prefix, std::string* error = nullptr);

// The calling user's login name from the password database (what GetUserNameW answers); empty when it has none.
std::string loginName();

} // namespace glim::platform
