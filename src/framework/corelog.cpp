#include "framework/corelog.h"

Q_LOGGING_CATEGORY(lcCore, "glim.core")
