#pragma once
// Presentation defaults of legacy plug-in records.

#include "settings/settingshelper.h"

// Mode 1: every viewer record of type "dll" or "convert" without "title_ctrl_visibility" gets it with 1. Any other
// mode: an unchanged copy.
MapInfoList applyPresentationDefaults(const MapInfoList& records, int mode);
