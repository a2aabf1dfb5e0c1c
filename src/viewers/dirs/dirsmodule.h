#pragma once
// The folder family as a module of its own (glimdirs.so): libgit2 with its transport libraries comes in with the
// first folder viewer, and with it the shared picture library and PDF engine it needs for thumbnails and covers
// (DT_NEEDED glimpicture.so and glimpdfengine.so, found through $ORIGIN), instead of at every start. Header-only:
// the family registration names the module and its entry without linking either.

class QString;
class QWidget;
class ViewerBase;

namespace glim_dirs {

// File name of the module (without its suffix), beside the programs.
inline constexpr const char* kModuleName = "glimdirs";
// Its entry: makes one "Folder" viewer.
inline constexpr const char* kCreateViewerEntry = "glim_dirs_create_viewer";
// Starts listing the archive or reading the folder at the path given before its viewer exists (callable on any thread
// once the settings are open); the viewer takes that listing over when it opens the same, unchanged file or folder.
inline constexpr const char* kStartListingEntry = "glim_dirs_start_listing";

} // namespace glim_dirs

extern "C" ViewerBase* glim_dirs_create_viewer(QWidget* parent);
extern "C" void glim_dirs_start_listing(const QString& path);
