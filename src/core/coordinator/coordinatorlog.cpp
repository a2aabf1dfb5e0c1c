/*
 * Defines the two logging categories that Qt filter rules address as glim.main and glim.compat.
 */
#include "core/coordinator/coordinatorlog.h"

Q_LOGGING_CATEGORY(lcMain, "glim.main")
Q_LOGGING_CATEGORY(lcCompat, "glim.compat")
