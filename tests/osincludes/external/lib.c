/* A fixture for the operating-system use check: allowed in external code. */
#include <sys/types.h>
