#pragma once
// What the file-manager reader asks the session bus: which process a connection belongs to, and the folder a GTK
// application publishes for one of its windows. Asked on the reader's worker; every call waits 100 ms at most.

#include <map>
#include <string>

namespace glim::platform::filemanagers {

// The connection name -> process answers kept between questions (a unique name is never given again).
using BusPids = std::map<std::string, int>;

// The process behind a connection on the session bus (0 when none answers).
int busNamePid(BusPids& known, const std::string& busName);
// The folder a GTK application publishes for the window (org.freedesktop.FileManager1's OpenWindowsWithLocations
// on the application's own connection, keyed by the window's object path); only the window's own process counts.
std::string busFolderOf(BusPids& known, const std::string& busName, const std::string& objectPath, int pid);

} // namespace glim::platform::filemanagers
