/*
 * Builds the viewer's widgets for the control bar and keeps them in step with the view. build()
 * runs first and makes just the widgets its view type uses; the other pointers stay null, which is
 * why the later methods test them. Signals of an animated view then drive the play button and
 * frame counter directly, while loading state, pixel ratio, theme and zoom changes arrive through
 * the public methods. The last pixel ratio is kept in m_dpr because the frame counter is resized
 * on every frame signal.
 */
#include "viewers/picture/imagecontrols.h"

#include "framework/viewercontext.h"
#include "framework/viewerselector.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/smallprogresswgt.h"
#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/imageviewer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace {

// Code points from the Unicode private use area. They show as icons only in the font from
// app_theme::iconFont(), which updateDPR() gives the buttons.
const QChar kGlyphActualSize(0xE909);
const QChar kGlyphAutoFit(0xE90A);
const QChar kGlyphPause(0xE911);
const QChar kGlyphPlay(0xE912);
const QChar kGlyphRotate(0xE916);
const QChar kGlyphSource(0xE924);

} // namespace

ImageControls::ImageControls(ImageViewer* viewer, ViewerActionRegistry<glim_image::Action>& actions)
    : QObject(viewer), m_viewer(viewer), m_actions(actions)
{
}

// Expects the actions to be registered already. The view type is stored first, since
// changeViewButton() chooses by it.
void ImageControls::build(QBoxLayout* layout, ImageView* view, glim_image::ViewType viewType)
{
    using namespace glim_image;
    m_viewType = viewType;
    ImageViewer* viewer = m_viewer;
    QBoxLayout* l = layout;
    // Without a layout the widgets are still created, as plain children of the viewer.
    auto add = [l](QWidget* w) {
        if (l)
            l->addWidget(w, 0);
    };
    if (l)
        l->addStretch(0);
    if (m_viewType == VT_Animated) {
        m_frameLabel = new QLabel(viewer);
        add(m_frameLabel);
        m_frameLabel->hide();
        m_playBtn = m_actions.createButton(PlayPause, QString(kGlyphPlay), QString());
        m_playBtn->setParent(viewer);
        add(m_playBtn);
        m_playBtn->show();
        if (auto* anim = qobject_cast<ImageView4Animated*>(view)) {
            // The counter is seen only while the animation is paused. With the button as context
            // object, the connection ends when the button is destroyed.
            connect(anim, &ImageView4Animated::sigStateChanged, m_playBtn, [this](bool playing) {
                m_frameLabel->setVisible(!playing);
                m_playBtn->setText(QString(playing ? kGlyphPause : kGlyphPlay));
            });
            // The index counts from 0, so index 4 of 12 reads "5/12". A picture with a single
            // frame loses its play button.
            connect(anim, &ImageView4Animated::sigCurFrameIndex, this, [this](int index, int count) {
                m_playBtn->setVisible(count > 1);
                m_frameLabel->setText(QStringLiteral("%1/%2").arg(index + 1).arg(count));
                // The text's width changes with the numbers, so the label is sized anew each time:
                // a 40 px text at ratio 1.5 gets 40 + 15 + 15 = 70 px by 45 px.
                const double advance = QFontMetricsF(m_frameLabel->font()).horizontalAdvance(m_frameLabel->text());
                m_frameLabel->setFixedSize(int(advance + 10 * m_dpr + 10 * m_dpr), int(30 * m_dpr));
            });
        }
        m_changeViewBtnAnimated = m_actions.createButton(ChangeView, QString(kGlyphActualSize), QString());
        m_changeViewBtnAnimated->setParent(viewer);
        add(m_changeViewBtnAnimated);
        // Stays hidden until updateChangeViewButton() finds a use for it, like its SVG and raster
        // counterparts.
        m_changeViewBtnAnimated->hide();
    } else if (m_viewType == VT_Svg) {
        // The button asks the host to reopen the file in the "Text" viewer, so it is left out when
        // that viewer is disabled.
        if (!ViewerSelector::isViewerDisabled(QStringLiteral("Text"))) {
            m_viewSourceBtn = m_actions.createButton(ViewSource, QString(kGlyphSource), QString());
            m_viewSourceBtn->setParent(viewer);
            add(m_viewSourceBtn);
            if (QAction* src = m_actions.action(ViewSource))
                connect(src, &QAction::triggered, viewer,
                        [viewer] { emit viewer->sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Text")); });
        }
        m_changeViewBtnSvg = m_actions.createButton(ChangeView, QString(kGlyphActualSize), QString());
        m_changeViewBtnSvg->setParent(viewer);
        add(m_changeViewBtnSvg);
        m_changeViewBtnSvg->hide();
    } else if (m_viewType == VT_Raster) {
        m_changeViewBtnRaster = m_actions.createButton(ChangeView, QString(kGlyphActualSize), QString());
        m_changeViewBtnRaster->setParent(viewer);
        add(m_changeViewBtnRaster);
        m_changeViewBtnRaster->hide();
    }
    // Made for every view type, but hidden until showLoaded() reports a picture.
    m_rotateBtn = m_actions.createButton(RotateRight, QString(kGlyphRotate), QString());
    m_rotateBtn->setParent(viewer);
    add(m_rotateBtn);
    m_rotateBtn->hide();
    // Only a view in the main window stores its minimap state as the user's setting; toggling it
    // elsewhere leaves the setting alone.
    if (viewerContextIsMainWnd(viewer->context())) {
        connect(view, &ImageView::sigMinimapStateChanged, viewer,
                [](bool shown) { SettingsHelper::instance()->setIni(QStringLiteral("Image/show_minimap"), shown); });
    }
    m_sizeLabel = new QLabel(viewer);
    add(m_sizeLabel);
    // The viewer fills the label's tooltip as the pointer enters it.
    m_sizeLabel->installEventFilter(viewer);
    // Other view types have no ring, and showFullImageState() returns at once for them.
    if (m_viewType == VT_Raster) {
        m_progress = new SmallProgressWgt(viewer);
        add(m_progress);
    }
}

// Brings out the buttons that build() hid. Play is shown only for more than one frame, and the
// counter stays hidden until sigStateChanged reports a pause.
void ImageControls::showLoaded(const QSize& pictureSize)
{
    if (m_viewType == glim_image::VT_Animated) {
        if (auto* anim = qobject_cast<ImageView4Animated*>(m_viewer->view()); anim && m_playBtn)
            m_playBtn->setVisible(anim->isMultiFrame());
        if (m_frameLabel)
            m_frameLabel->hide();
    }
    if (m_rotateBtn)
        m_rotateBtn->show();
    if (m_sizeLabel)
        m_sizeLabel->setText(QStringLiteral("%1×%2").arg(pictureSize.width()).arg(pictureSize.height()));
}

// Any state but 0 counts as finished, failure included, and clears the tooltip along with the
// ring.
void ImageControls::showFullImageState(int state)
{
    if (!m_progress)
        return;
    if (state == 0) {
        m_progress->setToolTip(m_viewer->fullImageStateText(0));
        m_progress->setBusy(true);
    } else {
        m_progress->setBusy(false);
        m_progress->hide();
        m_progress->setToolTip(QString());
    }
}

// Sizes are scaled from a 30 px button: at ratio 1.5 the buttons are 45 px with 33 px icons, and
// label text is 21 px. The lower bound of 1 is needed because QFont does not accept a pixel size
// of 0.
void ImageControls::updateDPR(double ratio)
{
    m_dpr = ratio;
    const int side = int(30 * ratio);
    QFont appFont = QApplication::font();
    appFont.setPixelSize(std::max(1, int(14 * ratio)));
    if (m_sizeLabel) {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(std::max(1, int(14 * ratio)));
        m_sizeLabel->setFont(f);
    }
    if (m_frameLabel) {
        m_frameLabel->setFont(appFont);
        // Same width rule as in the frame signal handler, measured with the font just set so that
        // the text fits.
        const double advance = QFontMetricsF(appFont).horizontalAdvance(m_frameLabel->text()) + 10 * ratio;
        m_frameLabel->setFixedSize(int(advance + 10 * ratio), side);
    }
    if (m_progress)
        m_progress->updateDPR(ratio);
    for (QToolButton* b : {m_playBtn, m_changeViewBtnAnimated, m_changeViewBtnSvg, m_changeViewBtnRaster,
                           m_viewSourceBtn, m_rotateBtn}) {
        if (!b)
            continue;
        b->setFixedSize(side, side);
        b->setFont(app_theme::iconFont(std::max(1, int(22 * ratio))));
    }
}

void ImageControls::updateTheme(int theme)
{
    if (m_progress)
        m_progress->setDark(theme == 1);
}

// Null for icon views, and for the other types until build() has made their button.
QToolButton* ImageControls::changeViewButton() const
{
    switch (m_viewType) {
    case glim_image::VT_Raster:
        return m_changeViewBtnRaster;
    case glim_image::VT_Svg:
        return m_changeViewBtnSvg;
    case glim_image::VT_Animated:
        return m_changeViewBtnAnimated;
    default:
        return nullptr;
    }
}

void ImageControls::updateChangeViewButton()
{
    QToolButton* btn = changeViewButton();
    if (!btn)
        return;
    // Hidden before anything is checked, so each early return below leaves no stale button.
    btn->hide();
    ImageView* view = m_viewer->view();
    if (!view)
        return;
    QSize picture = view->pictureSize();
    if (!picture.isValid())
        return;
    QSize showing = view->getShowingSize();
    // Both sizes are turned so they can be compared with the viewer's sides as seen on screen: an
    // 800×600 picture turned by 90 degrees takes 600×800 and fits a 700×900 viewer.
    if (view->isRotated90()) {
        picture.transpose();
        showing.transpose();
    }
    const bool visible =
        showing != picture || showing.width() > m_viewer->width() || showing.height() > m_viewer->height();
    // Text and tooltip name what the next press does, so they must agree with
    // ImageView::onChangeView(): any mode other than 0 goes to the window fit, mode 0 goes to
    // actual size.
    if (QAction* a = m_actions.action(glim_image::ChangeView)) {
        if (view->zoomMode() != 0) {
            const QString tip = QCoreApplication::translate("SettingsWndFileType", "Auto Fit");
            a->setToolTip(tip);
            btn->setToolTip(tip);
            btn->setText(QString(kGlyphAutoFit));
        } else {
            a->setToolTip(ImageViewer::tr("Actual Size"));
            btn->setToolTip(ImageViewer::tr("Actual Size"));
            btn->setText(QString(kGlyphActualSize));
        }
    }
    btn->setVisible(visible);
}
