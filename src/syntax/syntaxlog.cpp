/*
 * Defines the log category behind the engine's warnings.
 */
#include "syntax/syntaxlog.h"

Q_LOGGING_CATEGORY(lcSyntax, "glim.syntax")
