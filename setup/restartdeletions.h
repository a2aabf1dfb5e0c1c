#pragma once
// The installer's share of the "delete at the next restart" list. The list is the system's, open to every elevated
// program, and it is applied by the installer's next elevated run: so the installer keeps its own record of what it
// scheduled, each entry with the installation folder it belongs to, and carries out only those entries, and only
// inside that folder. Anything else in the list stays as it is.

#include <QString>

namespace glim_setup::restart {

// Schedules `path`, which must lie inside `installFolder` (a folder the installer fills: absolute, no link in it,
// named after the product), and records the entry as the installer's own. False when refused or not written.
bool scheduleDelete(const QString& installFolder, const QString& path);

// Carries out the installer's own recorded entries that still lie inside their folder, leaves every other entry of
// the list alone, and clears the installer's record. The number carried out; -1 when not elevated.
int applyOwnDeletions();

} // namespace glim_setup::restart
