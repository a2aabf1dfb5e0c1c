#pragma once
// The format grammar lives with the format tag editor; this name stays for the draft's sources.
#include "settingsdialog/capability/formatlist.h"
