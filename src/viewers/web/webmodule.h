#pragma once
// The web family as a module of its own: Qt WebEngine is loaded with it the first time a web viewer is made, so
// programs that never show a page don't pay for the engine at start. Header-only and free of engine headers: the
// family registration names the module and its entry without linking either.

class QWidget;
class ViewerBase;

namespace glim_web {

// File name of the module (without its suffix), beside the programs.
inline constexpr const char* kModuleName = "glimweb";
// Its entry: makes one "HTML" viewer. The first call readies the engine's scheme and the page resources.
inline constexpr const char* kCreateViewerEntry = "glim_web_create_viewer";

} // namespace glim_web

extern "C" ViewerBase* glim_web_create_viewer(QWidget* parent);
