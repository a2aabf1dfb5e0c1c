/*
 * Defines the logging categories that the header declares, each exactly once.
 */
#include "uikit/themes/themelog.h"

Q_LOGGING_CATEGORY(lcTheme, "glim.theme")
Q_LOGGING_CATEGORY(lcToast, "glim.toast")
Q_LOGGING_CATEGORY(lcTooltip, "glim.tooltip")
