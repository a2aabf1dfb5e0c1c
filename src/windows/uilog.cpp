/*
 * Defines the logging category that the header declares, with the name "glim.tray".
 */
#include "windows/uilog.h"

Q_LOGGING_CATEGORY(lcTray, "glim.tray")
