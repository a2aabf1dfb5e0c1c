/*
 * Defines the single lcText category object that the header declares.
 */
#include "viewers/text/textlog.h"

Q_LOGGING_CATEGORY(lcText, "glim.text")
