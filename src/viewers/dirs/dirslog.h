#pragma once

// Log categories of the folder and archive views: the model and readers ("[dir]"), the shared viewer base
// ("[dir.base]"), the folder variant ("[dir.folder]") and the archive variant ("[dir.archive]").

#include "utilities/errorlog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDir)
Q_DECLARE_LOGGING_CATEGORY(lcDirBase)
Q_DECLARE_LOGGING_CATEGORY(lcDirFolder)
Q_DECLARE_LOGGING_CATEGORY(lcDirArchive)

// Error lines go through GLIM_ERROR(lcDir); this older form stays for the column view's info window until it moves.
#define DIR_ERROR_LINE(srcFile) qCWarning(lcDir) << "ERROR" << __LINE__ << srcFile << Q_FUNC_INFO
