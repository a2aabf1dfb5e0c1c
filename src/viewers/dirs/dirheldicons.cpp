/*
 * Keeps a batch of icons back between the start of a listing and the tree's first painted rows,
 * then hands it to the model. holdUntilListingPainted has to run for each new listing, since it
 * resets the state that offer and release go by.
 */
#include "viewers/dirs/dirheldicons.h"

#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/dirviewerbase.h"
#include "viewers/dirs/treemodel.h"

#include <QPointer>
#include <QStackedWidget>

#include <utility>

DirHeldIcons::DirHeldIcons(DirViewerBase* viewer) : QObject(viewer), viewer(viewer) {}

void DirHeldIcons::holdUntilListingPainted(bool wholeTree)
{
    listingPainted = false;
    heldIconsWholeTree = wholeTree;
    heldIcons.clear();
    connect(
        viewer->tree(), &DirTreeView::sigRowsPainted, this,
        [this, m = QPointer<TreeModel>(viewer->treeModel())] {
            // The call is queued, so the viewer may have another model by now; a late call for the
            // former one must not mark the new listing as painted.
            if (m != viewer->treeModel())
                return;
            listingPainted = true;
            if (TreeModel* model = viewer->treeModel(); model && !heldIcons.isEmpty())
                model->setFileIcons(std::exchange(heldIcons, {}), heldIconsWholeTree);
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void DirHeldIcons::offer(const QHash<QString, QIcon>& icons)
{
    TreeModel* model = viewer->treeModel();
    if (!model)
        return;
    if (!listingPainted && viewer->views()->currentWidget() == viewer->tree()) {
        // A later offer replaces the held batch, it does not add to it.
        heldIcons = icons;
        return;
    }
    model->setFileIcons(icons, heldIconsWholeTree);
}

void DirHeldIcons::release()
{
    TreeModel* model = viewer->treeModel();
    if (viewer->views()->currentWidget() != viewer->tree() && model && !heldIcons.isEmpty())
        model->setFileIcons(std::exchange(heldIcons, {}), heldIconsWholeTree);
}
