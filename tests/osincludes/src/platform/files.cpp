// A fixture for the operating-system use check: allowed in the platform layer.
#include <fcntl.h>
#include <sys/stat.h>
