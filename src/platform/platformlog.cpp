#include "platform/platformlog.h"

Q_LOGGING_CATEGORY(lcPlatform, "glim.platform")
Q_LOGGING_CATEGORY(lcRegistry, "glim.registry")
Q_LOGGING_CATEGORY(lcElevation, "glim.elevation")
Q_LOGGING_CATEGORY(lcTasks, "glim.tasks")
