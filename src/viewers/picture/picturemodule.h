#pragma once
// The picture family as a shared library of its own (glimpicture.so): librsvg with cairo and pango, LibRaw, libexif,
// giflib and libwebp come in with the first picture viewer (or the folder module, which needs it) instead of at every
// start. Header-only: the family registration names the library and its entry without linking either.

class QString;
class QWidget;
class ViewerBase;

namespace glim_image {

// File name of the library (without its suffix), beside the programs.
inline constexpr const char* kModuleName = "glimpicture";
// Its entry: makes one "Image" viewer.
inline constexpr const char* kCreateViewerEntry = "glim_picture_create_viewer";
// Its entries for a JPEG named on the command line: decoding it begins before the window exists, and what no
// viewer took is dropped before the program ends.
inline constexpr const char* kStartEarlyDecodeEntry = "glim_picture_start_early_decode";
inline constexpr const char* kDropEarlyDecodeEntry = "glim_picture_drop_early_decode";

} // namespace glim_image

extern "C" ViewerBase* glim_picture_create_viewer(QWidget* parent);
extern "C" void glim_picture_start_early_decode(const QString& path);
extern "C" void glim_picture_drop_early_decode();
