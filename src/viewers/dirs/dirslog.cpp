#include "viewers/dirs/dirslog.h"

Q_LOGGING_CATEGORY(lcDir, "glim.dir")
