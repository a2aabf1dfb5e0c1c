#include "viewers/dirs/dirsmodule.h"

#include "viewers/dirs/dirviewer.h"

extern "C" Q_DECL_EXPORT ViewerBase* glim_dirs_create_viewer(QWidget* parent)
{
    return new DirViewer(parent);
}
