/*
 * Defines the one logging category lcPlugin, filtered under the name "glim.plugin".
 */
#include "plugins/pluginslog.h"

Q_LOGGING_CATEGORY(lcPlugin, "glim.plugin")
