#pragma once
// The Markdown page resources: our own templates, stylesheets and scripts are compiled in; the published libraries
// (marked and its extensions, KaTeX, mermaid, DOMPurify, github-markdown-css, heti, the emoji map) come in a
// resource file beside the programs, built at build time from npm.

#include <QString>

namespace glim_web {

// Registers both bundles; call once at start before any viewer exists. Later calls change nothing.
void registerPageResources();
// Unregisters the library bundle (at exit).
void unregisterPageResources();
// The library bundle file that was registered, or empty.
QString pageLibrariesFile();
// True when the page libraries are available (the bundle is registered and holds marked and DOMPurify).
bool pageLibrariesAvailable();

} // namespace glim_web
