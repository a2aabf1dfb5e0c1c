#pragma once
// Log category of the text viewers ("[text]"). Error lines go through GLIM_ERROR(lcText).

#include "utilities/errorlog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcText)
