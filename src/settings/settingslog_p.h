#pragma once
// Error lines of the settings store: a warning carrying "ERROR", the source line, the source file and the function.
// Each source file that logs them defines kSettingsSourceFile with its own name.

#include "utilities/errorlog.h"

#define GLIM_SETTINGS_ERROR() GLIM_ERROR_LINE(kSettingsSourceFile)
