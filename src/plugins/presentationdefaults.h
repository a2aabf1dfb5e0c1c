#pragma once
// Presentation defaults of older plug-in maps: the settings migration's chrome default, and what a replacement of an
// installed older plug-in keeps of the user's settings.

#include "settings/settingshelper.h"

// Mode 1: every viewer map without "title_ctrl_visibility" gets it dynamic. Any other mode: an unchanged copy.
MapInfoList applyPresentationDefaults(const MapInfoList& records, int mode);
// The replacement with the installed entry's "formats", "enabled", "addedAt", "title_ctrl_visibility",
// "window_size", "extension_id" and "ordering" where the installed entry has them.
QVariantMap legacyPresentationRecord(const QVariantMap& installed, const QVariantMap& replacement);
