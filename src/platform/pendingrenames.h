#pragma once
// "Delete at the next restart" (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT). As on Windows, the requests are a
// REG_MULTI_SZ "PendingFileRenameOperations" under HKLM\SYSTEM\CurrentControlSet\Control\Session Manager: pairs of
// "\??\<path>" and the new name (empty for a deletion). This system has no session manager that reads it at boot, so
// the next run of the installer applies the list (applyPendingFileRenames). Only an elevated process may add to it.

#include <QString>
#include <QStringList>

#include <functional>

namespace glim::platform {

inline constexpr const char* kSessionManagerKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr const char* kPendingRenamesValue = "PendingFileRenameOperations";

// Appends a deletion of `path`; false when the registry refused the change.
bool scheduleDeleteOnRestart(const QString& path);

// The paths waiting for deletion, in the order they were scheduled.
QStringList pendingDeletions();

// Carries out the pending list in its order (a file or link is removed, a folder only when empty, links never
// followed; a rename pair renames) and clears the value. Returns the number of entries carried out; entries that
// fail are dropped, as the session manager drops them. Needs elevation to clear the list (otherwise nothing is done
// and -1 is returned).
int applyPendingFileRenames();

// The same for the entries `accept` takes (the path, and the new name or empty for a deletion); the others stay in
// the list untouched, for whoever wrote them.
int applyPendingFileRenames(const std::function<bool(const QString& from, const QString& to)>& accept);

} // namespace glim::platform
