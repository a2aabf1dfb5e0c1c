#pragma once
// Suffix tests of the picture viewer that other viewers ask.

#include "viewers/picture/imgvar.h"
