/*
 * Defines the updater's log categories, which Qt's logging rules switch by name.
 */
#include "updater/updaterlog.h"

Q_LOGGING_CATEGORY(lcUpdater, "glim.updater")
Q_LOGGING_CATEGORY(lcUpdaterUi, "glim.updater.ui")
