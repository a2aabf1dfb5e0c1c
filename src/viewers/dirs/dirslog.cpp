#include "viewers/dirs/dirslog.h"

Q_LOGGING_CATEGORY(lcDir, "glim.dir")
Q_LOGGING_CATEGORY(lcDirBase, "glim.dir.base")
Q_LOGGING_CATEGORY(lcDirFolder, "glim.dir.folder")
Q_LOGGING_CATEGORY(lcDirArchive, "glim.dir.archive")
