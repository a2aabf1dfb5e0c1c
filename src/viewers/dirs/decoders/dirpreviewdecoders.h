#pragma once
// What the preview pane needs from the picture family and the PDF engine. Their libraries (librsvg, cairo, pango,
// LibRaw, poppler and theirs) would cost a folder's first listing tens of milliseconds: the folder module
// (glimdirs.so) loads them only with the first preview that reads a picture or a PDF, through a small module of
// their own (glimdirsdecoders.so); a program that links the folder views (the tests) has them linked.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>

namespace glim_dirs {

struct PreviewDecoders {
    // The picture fitted into `target`, or a null image; `maxReadSize` bounds the reader, `extraRawSuffixes` are
    // read as camera raw. Once `cancel` is set the picture is not wanted: a drawing's rendering is killed.
    QImage (*picture)(const QString& path, const QSize& target, int maxReadSize, const QStringList& extraRawSuffixes,
                      const std::atomic_bool& cancel);
    // The page (bounded to the document) fitted to `target`; null for a document that cannot be opened.
    QImage (*pdfPage)(const QString& path, const QSize& target, int pageIndex, const std::atomic_bool& cancel);
    // The page the PDF viewer last had selected in the document; user-interface thread only (it reads the settings).
    int (*pdfSelectedPage)(const QString& path);
};

// File name of the module (without its suffix), beside the programs, and its entry.
inline constexpr const char* kDecodersModuleName = "glimdirsdecoders";
inline constexpr const char* kDecodersEntry = "glim_dirs_preview_decoders";

// The decoders, loading them on the first call (any thread: a task thread, so the user-interface thread never waits
// on the load); null when they cannot be loaded (the reason is logged once).
const PreviewDecoders* previewDecoders();
// The decoders once loaded, without loading them; null before.
const PreviewDecoders* loadedPreviewDecoders();

} // namespace glim_dirs

extern "C" const glim_dirs::PreviewDecoders* glim_dirs_preview_decoders();
