#pragma once
// Log category of the settings store; its "[app]" lines use lcApp. Error lines go through GLIM_ERROR(lcSettings).

#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSettings)
