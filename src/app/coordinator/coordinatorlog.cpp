#include "app/coordinator/coordinatorlog.h"

Q_LOGGING_CATEGORY(lcCompat, "glim.compat")
