#pragma once
// The Markdown palettes the web viewer ships as stylesheets, for the viewer and for the settings page's preview.

#include <QString>

// ":/css/md_<key>.css" for the eight palette keys (exact, lower case), else empty.
QString markdownPaletteCss(const QString& key);
