#pragma once
// The names of the Windows parts this platform replaces, as a user of this desktop knows what is really used: the
// file manager for Explorer, the desktop's autostart for the Task Scheduler, the desktop's "Open with" menu. One
// table, here; the texts themselves stay as written everywhere else and are passed through at the place that shows
// them.

#include <QString>

namespace glim::platform {

// `text` with every Windows part of the table named as this platform names it; other text unchanged.
QString platformWords(const QString& text);

} // namespace glim::platform
