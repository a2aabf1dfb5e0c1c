#pragma once
// The media family as a module of its own: libmpv and FFmpeg (well over a hundred libraries between them) are
// loaded with it on the first media viewer instead of at every start. Header-only: the family registration names
// the module and its entry without linking either.

class QWidget;
class ViewerBase;

namespace glim_media {

// File name of the module (without its suffix), beside the programs.
inline constexpr const char* kModuleName = "glimmedia";
// Its entry: makes one "Media" viewer.
inline constexpr const char* kCreateViewerEntry = "glim_media_create_viewer";

} // namespace glim_media

extern "C" ViewerBase* glim_media_create_viewer(QWidget* parent);
