/*
 * Exports the module's two C entry points: one makes a viewer, the other starts a listing ahead of
 * it.
 */
#include "viewers/dirs/dirsmodule.h"

#include "viewers/dirs/archive/archivelistinghandle.h"
#include "viewers/dirs/dirviewer.h"
#include "viewers/dirs/folder/earlyfolderreading.h"

#include <QFileInfo>

extern "C" Q_DECL_EXPORT ViewerBase* glim_dirs_create_viewer(QWidget* parent)
{
    return new DirViewer(parent);
}

extern "C" Q_DECL_EXPORT void glim_dirs_start_listing(const QString& path)
{
    // Whatever is not an existing folder, a missing path included, goes on to the archive listing.
    if (const QFileInfo info(path); info.isDir()) {
        glim_dirs::early_folder_reading::start(info.absoluteFilePath());
        return;
    }
    ArchiveListingOptions options;
    options.path = QFileInfo(path).absoluteFilePath();
    // As the archive viewer asks for it with the default order.
    options.iconsAfterRows = true;
    glim_dirs::early_archive_listing::start(options);
}
