#pragma once
// What the preview window reads of the settings. A key's value counts as unset when it is an empty text where no
// text is expected. Read-only settings (the standalone viewer's) keep the window off the top.

#include <QVariant>

namespace glim_shell {

QVariant ini(const char* key, const QVariant& fallback);
bool settingsAreReadOnly();
// Whether the preview window stays above the others: known before the window is made, so that it is made with that
// flag (turning it off before the first show makes the window system's window again).
bool staysOnTop();

} // namespace glim_shell
