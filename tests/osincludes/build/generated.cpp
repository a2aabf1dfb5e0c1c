// A fixture for the operating-system use check: build folders are skipped.
#include <unistd.h>
