// A fixture for the operating-system use check: nothing to report (a comment naming /proc is no use).
#include <sysinfo.h>
#pragma once
