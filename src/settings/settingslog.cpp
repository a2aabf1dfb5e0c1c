/*
 * Defines the settings log category, which filter rules address as "glim.settings".
 */
#include "settings/settingslog.h"

Q_LOGGING_CATEGORY(lcSettings, "glim.settings")
