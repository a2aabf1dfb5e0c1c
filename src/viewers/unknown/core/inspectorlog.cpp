/*
 * Defines the logging categories that the header declares.
 */
#include "viewers/unknown/core/inspectorlog.h"

Q_LOGGING_CATEGORY(lcProperty, "glim.property")
Q_LOGGING_CATEGORY(lcPropertyReader, "glim.property.reader")
Q_LOGGING_CATEGORY(lcUnknown, "glim.unknown")
