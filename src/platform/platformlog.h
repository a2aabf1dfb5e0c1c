#pragma once
// Log categories of the platform layer, one per log tag.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcRegistry)
Q_DECLARE_LOGGING_CATEGORY(lcElevation)
Q_DECLARE_LOGGING_CATEGORY(lcTasks)
