#pragma once
// Log categories of the plug-in viewers: the process preview and adapters ("[pluginviewer]") and the converter
// viewer ("[convert]").

#include "utilities/errorlog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPluginViewer)
Q_DECLARE_LOGGING_CATEGORY(lcConvert)
