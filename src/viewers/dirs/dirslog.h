#pragma once

// Log categories of the folder and archive views: the model and readers ("[dir]"), the shared viewer base
// ("[dir.base]"), the folder variant ("[dir.folder]") and the archive variant ("[dir.archive]").

#include "utilities/errorlog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDir)
Q_DECLARE_LOGGING_CATEGORY(lcDirBase)
Q_DECLARE_LOGGING_CATEGORY(lcDirFolder)
Q_DECLARE_LOGGING_CATEGORY(lcDirArchive)

// Called by the listing views after they painted rows: the first call of the process logs "first listing painted"
// once that frame has gone out (a marker for start-up measurements from outside).
void noteListingPainted();
