#pragma once
// The picture viewer's commands: registers its actions with the user's shortcuts (rotation, flips, the minimap, zoom
// and fit, frame steps, the drawing's source, the icon export, the backgrounds) and connects them to the view.

#include "framework/vieweractionregistry.h"
#include "viewers/picture/imgvar.h"

#include <QObject>

class ImageView;
class ImageViewer;
class QAction;

class ImageActions : public QObject {
    Q_OBJECT
public:
    // The actions are the viewer's, registered in its registry.
    ImageActions(ImageViewer* viewer, ViewerActionRegistry<glim_image::Action>& actions);

    // The actions `view` offers for its view type.
    void init(ImageView* view, glim_image::ViewType viewType);

private:
    QAction* makeAction(glim_image::Action id, const char* key, const char* text, bool checkable = false);

    ImageViewer* m_viewer;
    ViewerActionRegistry<glim_image::Action>& m_actions;
};
