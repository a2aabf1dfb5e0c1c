#include "viewers/plugin/pluginviewerlog.h"

Q_LOGGING_CATEGORY(lcPluginViewer, "glim.pluginviewer")
Q_LOGGING_CATEGORY(lcConvert, "glim.convert")
