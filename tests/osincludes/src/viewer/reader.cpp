// A fixture for the operating-system use check: two offences.
#include <QFile>
#include <unistd.h>

static const char* status = "/proc/self/status";
