#pragma once
// The picture viewer's controls in the host's control bar: an animation's frame counter and play button, a drawing's
// source button, the actual size / auto fit button, the rotate button, the size label and the ring that turns while
// the full-size picture loads. The buttons come from the viewer's actions.

#include "framework/vieweractionregistry.h"
#include "viewers/picture/imgvar.h"

#include <QObject>

class ImageView;
class ImageViewer;
class QBoxLayout;
class QLabel;
class QSize;
class QToolButton;
class SmallProgressWgt;

class ImageControls : public QObject {
    Q_OBJECT
public:
    // The widgets are the viewer's children until the control bar takes them.
    ImageControls(ImageViewer* viewer, ViewerActionRegistry<glim_image::Action>& actions);

    void build(QBoxLayout* layout, ImageView* view, glim_image::ViewType viewType);
    // The picture is on screen: the buttons it uses and its size.
    void showLoaded(const QSize& pictureSize);
    // The ring turns while the full-size picture loads (state 0) and goes once it is done.
    void showFullImageState(int state);
    // The actual size / auto fit button: shown when the picture is not at its own size or does not fit.
    void updateChangeViewButton();
    void updateDPR(double ratio);
    void updateTheme(int theme);

    QToolButton* changeViewButton() const;
    QLabel* sizeLabel() const { return m_sizeLabel; }
    SmallProgressWgt* progressRing() const { return m_progress; }
    QToolButton* playButton() const { return m_playBtn; }
    QLabel* frameCounter() const { return m_frameLabel; }

private:
    ImageViewer* m_viewer;
    ViewerActionRegistry<glim_image::Action>& m_actions;
    glim_image::ViewType m_viewType = glim_image::VT_Raster;
    QToolButton* m_playBtn = nullptr;
    QToolButton* m_changeViewBtnAnimated = nullptr;
    QLabel* m_frameLabel = nullptr;
    QToolButton* m_viewSourceBtn = nullptr;
    QToolButton* m_changeViewBtnSvg = nullptr;
    QToolButton* m_changeViewBtnRaster = nullptr;
    SmallProgressWgt* m_progress = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QToolButton* m_rotateBtn = nullptr;
    double m_dpr = 1.0;
};
