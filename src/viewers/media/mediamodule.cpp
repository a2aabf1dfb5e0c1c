/*
 * Exports the viewer's factory with C linkage, so its symbol name stays unmangled.
 */
#include "viewers/media/mediamodule.h"

#include "viewers/media/mediaviewer.h"

extern "C" Q_DECL_EXPORT ViewerBase* glim_media_create_viewer(QWidget* parent)
{
    return new MediaViewer(parent);
}
