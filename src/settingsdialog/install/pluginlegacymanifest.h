#pragma once
// Reads an older "plugin.json" (no "schema_version") for the installer and the Viewers page: its normalised fields
// with "enabled" set, the lines the installation log shows, or the refusal.

#include "settingsdialog/install/plugininstalltypes.h"

plugin_install::JsonParseRet parseLegacyManifest(const QString& path);
