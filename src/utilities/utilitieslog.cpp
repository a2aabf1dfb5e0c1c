/*
 * Defines the four log categories, each named under "glim.".
 */
#include "utilities/utilitieslog.h"

Q_LOGGING_CATEGORY(lcApp, "glim.app")
Q_LOGGING_CATEGORY(lcMain, "glim.main")
Q_LOGGING_CATEGORY(lcWnd, "glim.wnd")
Q_LOGGING_CATEGORY(lcUtilities, "glim.utilities")
