#include "viewers/picture/picturemodule.h"

#include "viewers/picture/imageviewer.h"

extern "C" Q_DECL_EXPORT ViewerBase* glim_picture_create_viewer(QWidget* parent)
{
    return new ImageViewer(parent);
}
