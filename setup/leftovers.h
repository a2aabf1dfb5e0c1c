#pragma once
// What Glim's programs keep in the emulation root of a desktop user ($XDG_DATA_HOME/Tovak/emu) beside the settings:
// the settings dialog's shell registrations and the installer's keys in the emulated registry, the logon tasks, and
// the folders holding them. An uninstall that removes the user's settings removes these too, and nothing else: keys
// and files another program keeps there stay, and so do the folders holding them.

#include <QString>
#include <QStringList>

namespace glim_setup::leftovers {

// The user's shell registrations of GlimViewer (context menu and "Open with" keys of the user's hive).
void removeShellRegistrations();
// The logon tasks that start a program of the installation in installDir (their autostart entries go with them).
void removeTasks(const QString& installDir);
// Keys without values or subkeys, every hive left without any key, and then the emulation root's folders that
// are empty. The paths of what was removed, for the log.
QStringList removeEmpty();

} // namespace glim_setup::leftovers
