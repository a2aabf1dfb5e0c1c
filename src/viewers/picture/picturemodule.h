#pragma once
// The picture family as a shared library of its own (glimpicture.so): librsvg with cairo and pango, LibRaw, libexif,
// giflib and libwebp come in with the first picture viewer (or the folder module, which needs it) instead of at every
// start. Header-only: the family registration names the library and its entry without linking either.

class QWidget;
class ViewerBase;

namespace glim_image {

// File name of the library (without its suffix), beside the programs.
inline constexpr const char* kModuleName = "glimpicture";
// Its entry: makes one "Image" viewer.
inline constexpr const char* kCreateViewerEntry = "glim_picture_create_viewer";

} // namespace glim_image

extern "C" ViewerBase* glim_picture_create_viewer(QWidget* parent);
