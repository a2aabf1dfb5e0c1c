/*
 * Defines the lcShell logging category, named "glim.shell" in Qt's filter rules.
 */
#include "framework/resolvers/resolverslog.h"

Q_LOGGING_CATEGORY(lcShell, "glim.shell")
