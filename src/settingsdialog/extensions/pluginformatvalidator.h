#pragma once
// The format validator of plug-in format editors: one typed entry checked by the extensions-override rule for a set
// of capabilities, giving its normalised form or the reason it is refused.

#include "settingsdialog/capability/formatlist.h"

#include "plugins/extensiontypes.h"

#include <QSet>

namespace glim_settings_plugin {

// Bound to a copy of the set; stateless otherwise.
FormatValidator makePluginFormatValidator(const QSet<ExtensionCapability>& capabilities);

} // namespace glim_settings_plugin
