/*
 * Defines each category once; the header only declares them for users.
 */
#include "services/serviceslog.h"

Q_LOGGING_CATEGORY(lcProc, "glim.proc")
Q_LOGGING_CATEGORY(lcSentry, "glim.sentry")
Q_LOGGING_CATEGORY(lcServices, "glim.services")
