#pragma once
// Log categories of the selection readers and the keyboard hook, one per log tag.

#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcExplorers)
Q_DECLARE_LOGGING_CATEGORY(lcExplorersIpc)
Q_DECLARE_LOGGING_CATEGORY(lcDopus)
Q_DECLARE_LOGGING_CATEGORY(lcKb)
