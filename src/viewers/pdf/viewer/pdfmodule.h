#pragma once
// The PDF family as a module of its own (glimpdf.so): poppler with its image and font libraries comes in with the
// first PDF viewer, through the shared PDF engine (glimpdfengine.so) the module needs, instead of at every start.
// Header-only: the family registration names the module and its entry without linking either.

class QWidget;
class ViewerBase;

namespace glim_pdf {

// File name of the module (without its suffix), beside the programs.
inline constexpr const char* kModuleName = "glimpdf";
// Its entry: makes one "PDF" viewer.
inline constexpr const char* kCreateViewerEntry = "glim_pdf_create_viewer";

} // namespace glim_pdf

extern "C" ViewerBase* glim_pdf_create_viewer(QWidget* parent);
