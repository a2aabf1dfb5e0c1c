/*
 * Registers the viewer's commands as QActions in a shared registry and wires each trigger to the
 * view or the viewer. init() needs the finished view: it adds the rotation, flip and minimap
 * commands first, then the set for which the view's class and its view type agree, and last the
 * backgrounds. Commands on the picture are bound to the view passed in, while the minimap and
 * background ones go through the viewer. The control bar and the context menu later use these
 * actions by id, so registration comes before either of them.
 */
#include "viewers/picture/imageactions.h"

#include "settings/settingshelper.h"
#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/imageview4ico.h"
#include "viewers/picture/imageviewer.h"
#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/svg/imageview4svg.h"

#include <QActionGroup>

ImageActions::ImageActions(ImageViewer* viewer, ViewerActionRegistry<glim_image::Action>& actions)
    : QObject(viewer), m_viewer(viewer), m_actions(actions)
{
}

// The shortcut is read from the settings under `key`; a null key gives an action without one, as
// the five background choices have. Text is looked up in ImageViewer's translation context.
QAction* ImageActions::makeAction(glim_image::Action id, const char* key, const char* text, bool checkable)
{
    const QString shortcut = key ? SettingsHelper::instance()->getIni(key).toString() : QString();
    return m_actions.addAction(id, shortcut, text && *text ? ImageViewer::tr(text) : QString(), checkable);
}

void ImageActions::init(ImageView* view, glim_image::ViewType viewType)
{
    using namespace glim_image;
    ImageView* v = view;
    ImageViewer* viewer = m_viewer;
    connect(makeAction(RotateRight, "Keyboard/img_rotate_right", "Rotate Right"), &QAction::triggered, v,
            &ImageView::onRotateRight);
    connect(makeAction(RotateLeft, "Keyboard/img_rotate_left", "Rotate Left"), &QAction::triggered, v,
            &ImageView::onRotateLeft);
    connect(makeAction(FlipH, "Keyboard/img_flip_h", "Flip Horizontal"), &QAction::triggered, v, &ImageView::onFlipH);
    connect(makeAction(FlipV, "Keyboard/img_flip_v", "Flip Vertical"), &QAction::triggered, v, &ImageView::onFlipV);
    // Asks the viewer for its view at trigger time instead of keeping a pointer. The state that is
    // flipped is the view's own, and updateMinimapState() then sets the check mark to match.
    connect(makeAction(Minimap, "Keyboard/img_minimap", "Minimap", true), &QAction::triggered, viewer, [viewer] {
        if (ImageView* shown = viewer->view())
            shown->updateMinimapState(!shown->isMinimapShown());
    });

    // Shared by the animated, raster and SVG branches; an icon view registers none of these. With
    // `zoomTexts` false, the raster case, zoom in and out get an empty text.
    auto zoomActions = [this, v](bool zoomTexts) {
        connect(makeAction(ActualSize, "Keyboard/img_actual_size", "Actual Size"), &QAction::triggered, v,
                &ImageView::onActualSize);
        connect(makeAction(FitWindow, "Keyboard/img_fit_window", "Fit Window"), &QAction::triggered, v,
                &ImageView::onFitWindow);
        connect(makeAction(FitWidth, "Keyboard/img_fit_width", "Fit Width"), &QAction::triggered, v,
                &ImageView::onFitWidth);
        connect(makeAction(FitHeight, "Keyboard/img_fit_height", "Fit Height"), &QAction::triggered, v,
                &ImageView::onFitHeight);
        connect(makeAction(ZoomIn, "Keyboard/img_zoom_in", zoomTexts ? "Zoom In" : ""), &QAction::triggered, v,
                &ImageView::onZoomIn);
        connect(makeAction(ZoomOut, "Keyboard/img_zoom_out", zoomTexts ? "Zoom Out" : ""), &QAction::triggered, v,
                &ImageView::onZoomOut);
        connect(makeAction(ChangeView, "Keyboard/img_change_view", "Actual Size / Fit Window"), &QAction::triggered, v,
                &ImageView::onChangeView);
    };
    // Class and view type must both match. If they disagree, no branch is taken and the view has
    // just the commands common to all types.
    if (auto* anim = qobject_cast<ImageView4Animated*>(view); anim && viewType == VT_Animated) {
        QAction* next = makeAction(NextFrame, "Keyboard/media_forward", "Next Frame");
        connect(next, &QAction::triggered, anim, &ImageView4Animated::stepForward);
        // The three playback actions start disabled, so their shortcuts do nothing until they are
        // enabled.
        next->setEnabled(false);
        QAction* prev = makeAction(PrevFrame, "Keyboard/media_backward", "Previous Frame");
        connect(prev, &QAction::triggered, anim, &ImageView4Animated::stepBackward);
        prev->setEnabled(false);
        QAction* play = makeAction(PlayPause, "Keyboard/media_play_pause", "Play / Pause");
        connect(play, &QAction::triggered, anim, &ImageView4Animated::togglePlay);
        play->setEnabled(false);
        zoomActions(true);
    } else if (auto* raster = qobject_cast<ImageView4Raster*>(view); raster && viewType == VT_Raster) {
        zoomActions(false);
        connect(makeAction(Expand, "Keyboard/img_expand", "Expand"), &QAction::triggered, raster,
                &ImageView4Raster::onExpand);
    } else if (qobject_cast<ImageView4SVG*>(view) && viewType == VT_Svg) {
        zoomActions(true);
        // Has to follow zoomActions(), which registers ChangeView. Qt calls slots in connection
        // order, so the view has already switched its zoom mode when the button is updated.
        connect(m_actions.action(ChangeView), &QAction::triggered, viewer, &ImageViewer::updateChangeViewButton);
        // Not connected here: ImageControls::build() attaches the command together with the source
        // button.
        makeAction(ViewSource, "Keyboard/img_view_source", "XML");
    } else if (auto* ico = qobject_cast<ImageView4Ico*>(view); ico && viewType == VT_MultiImage) {
        QAction* exp = makeAction(ExportIco, "Keyboard/img_ico_export", "Export Selected Image as PNG");
        connect(exp, &QAction::triggered, ico, &ImageView4Ico::exportCurrentImage);
        exp->setEnabled(false);
    }
    m_actions.addKeypadZoomShortcuts(ZoomIn, ZoomOut);

    auto* group = new QActionGroup(viewer);
    group->setExclusive(true);
    const char* bgTexts[5] = {"None", "Transparent", "Black", "Grey", "White"};
    for (int k = 0; k <= 4; ++k) {
        // Relies on the five background ids being consecutive and in the order of the texts and of
        // backgroundKind(): k = 2 makes "Black", checked when the kind is 2. setChecked() does not
        // emit triggered, so building the list changes no background.
        QAction* a = makeAction(Action(BgNone + k), nullptr, bgTexts[k], true);
        group->addAction(a);
        a->setChecked(k == ImageViewer::backgroundKind());
        connect(a, &QAction::triggered, viewer, [k] { ImageViewer::setBackgroundForAll(k); });
    }
    // Steps from 0 to 4 and wraps. With theme 0 the wrap goes to 1 and skips "None", which the
    // context menu also leaves out then: 1, 2, 3, 4, 1. With another theme it returns to 0.
    connect(makeAction(CycleBackground, "Keyboard/img_cycle_background", ""), &QAction::triggered, viewer, [viewer] {
        const int kind = ImageViewer::backgroundKind();
        int next = 0;
        if (kind >= 0 && kind <= 3)
            next = kind + 1;
        else
            next = viewer->theme() == 0 ? 1 : 0;
        ImageViewer::setBackgroundForAll(next);
    });
}
