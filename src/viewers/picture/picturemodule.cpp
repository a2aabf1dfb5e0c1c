/*
 * Exports the library's C entry points, which hand a new viewer to the caller and pass early JPEG
 * decoding on to its background decoder.
 */
#include "viewers/picture/picturemodule.h"

#include "viewers/picture/imageviewer.h"
#include "viewers/picture/raster/jpegdecoder.h"

extern "C" Q_DECL_EXPORT ViewerBase* glim_picture_create_viewer(QWidget* parent)
{
    return new ImageViewer(parent);
}

extern "C" Q_DECL_EXPORT void glim_picture_start_early_decode(const QString& path)
{
    JpegBackgroundDecode::startEarly(path);
}

extern "C" Q_DECL_EXPORT void glim_picture_drop_early_decode()
{
    JpegBackgroundDecode::dropEarly();
}
