#include "viewers/picture/imageviewer.h"

#include "framework/extensionrules.h"
#include "framework/viewercontext.h"
#include "framework/viewerselector.h"
#include "framework/viewevent.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/smallprogresswgt.h"
#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/gif/picworkeranimated.h"
#include "viewers/picture/imageview4ico.h"
#include "viewers/picture/libwrappers/exifwrapper.h"
#include "viewers/picture/picturebackground.h"
#include "viewers/picture/pictureimagelist.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/raster/picworkerraster.h"
#include "viewers/picture/svg/imageview4svg.h"
#include "viewers/picture/svg/picworkersvg.h"

#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

QList<QPointer<ImageViewer>>& openViewers()
{
    static QList<QPointer<ImageViewer>> list;
    return list;
}

QVariant setting(const char* key, const QVariant& fallback)
{
    // An empty text counts as unset here.
    const QVariant v = SettingsHelper::instance()->getIni(key);
    if (!v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
        return fallback;
    return v;
}

const QChar kGlyphActualSize(0xE909);
const QChar kGlyphAutoFit(0xE90A);
const QChar kGlyphPause(0xE911);
const QChar kGlyphPlay(0xE912);
const QChar kGlyphRotate(0xE916);
const QChar kGlyphSource(0xE924);

} // namespace

ImageViewer::ImageViewer(QWidget* parent) : ViewerBase(parent)
{
    qCDebug(lcImgView) << "[img]" << this;
    glim_image::ensureImageAllocationLimit();
    glim_image::registerPictureMetaTypes();
    qRegisterMetaType<PictureImageList>("PictureImageList");
    openViewers().append(QPointer<ImageViewer>(this));
}

ImageViewer::~ImageViewer()
{
    // A rendering the worker still waits for is not wanted any more.
    m_workerCancel->store(true);
    qCDebug(lcImgView) << "[img]"
                       << "~" << this;
    openViewers().removeAll(QPointer<ImageViewer>(this));
    openViewers().removeAll(QPointer<ImageViewer>());
}

int ImageViewer::backgroundKind()
{
    return glim_image::pictureBackgroundKind();
}

void ImageViewer::setBackgroundForAll(int kind)
{
    glim_image::setPictureBackgroundKind(kind);
    openViewers().removeAll(QPointer<ImageViewer>());
    for (const QPointer<ImageViewer>& v : std::as_const(openViewers())) {
        for (int k = 0; k <= 4; ++k) {
            if (QAction* a = v->m_actions.action(glim_image::Action(glim_image::BgNone + k)))
                a->setChecked(k == kind);
        }
        if (v->m_view) {
            for (QGraphicsItem* item : v->m_view->scene()->items())
                item->update();
            v->m_view->viewport()->update();
        }
    }
}

glim_image::ViewType ImageViewer::viewTypeForFile(const QString& path, const QString& suffix)
{
    const QString lower = suffix.toLower();
    if (lower == QLatin1String("apng"))
        return glim_image::isApngFile(path) ? glim_image::VT_Animated : glim_image::VT_Raster;
    if (glim_image::isAnimatedSuffix(suffix))
        return glim_image::VT_Animated;
    if (lower == QLatin1String("webp") && glim_image::isAnimatedWebpFile(path))
        return glim_image::VT_Animated;
    if (glim_image::isDrawingSuffix(suffix))
        return glim_image::VT_Svg;
    if (glim_image::isMultiImageSuffix(suffix))
        return glim_image::VT_MultiImage;
    return glim_image::VT_Raster;
}

ImageView* ImageViewer::createImageView(int viewType, const ImageView::ContextData& data)
{
    switch (viewType) {
    case glim_image::VT_Animated:
        return new ImageView4Animated(data);
    case glim_image::VT_Svg:
        return new ImageView4SVG(data);
    case glim_image::VT_MultiImage:
        return new ImageView4Ico(data);
    default:
        return new ImageView4Raster(data);
    }
}

ImageView::ContextData ImageViewer::readContextData(bool isMainWnd)
{
    ImageView::ContextData d;
    d.isMainWnd = isMainWnd;
    d.accelerate = setting("Image/accelerate", true).toBool();
    d.showMinimap = setting("Image/show_minimap", true).toBool();
    d.minimapScale = setting("Image/minimap_scale", 1.0).toDouble();
    d.zoomStep = ImageView::normalizedZoomStep(setting("Image/zoom_step", 1.25).toDouble());
    d.wheelZoomCheck = [] {
        bool ok = false;
        const int v = SettingsHelper::instance()->getIni("Image/wheel_action").toInt(&ok);
        return ok && v == 1;
    };
    d.viewStyle = setting("Image/view_style", 0).toInt();
    return d;
}

void ImageViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    init(content);
    initActions();
    initCtrlbar(controlBar);
    ViewerContext* ctx = context();
    updateDPR(ctx ? ctx->devicePixelRatio() : 1.0);
    updateTheme(ctx ? qMax(0, ctx->theme()) : 0);
    startWorker();
}

void ImageViewer::init(QBoxLayout* content)
{
    ViewerContext* ctx = context();
    const QString path = ctx ? ctx->path() : QString();
    const QString suffix = ctx ? ctx->suffix() : QFileInfo(path).suffix();
    m_viewType = viewTypeForFile(path, suffix);
    const bool isMain = viewerContextIsMainWnd(ctx);
    m_view = createImageView(m_viewType, readContextData(isMain));
    m_view->setActionProvider([this](glim_image::Action id) { return m_actions.action(id); });
    if (content)
        content->addWidget(m_view, 0);

    m_messageLabel = new QLabel(m_view);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();

    connect(m_view, &ImageView::sigUpdateDefaultViewMode, this, [this](int v) {
        qCDebug(lcImgView) << "[img]"
                           << "sigUpdateDefaultViewMode" << v;
        if (viewerContextIsMainWnd(context()))
            SettingsHelper::instance()->setIni(QStringLiteral("Image/view_style"), v);
        emit sigCommand(VCT_ShowToastMsg, tr("The change will take effect on the next preview"));
    });
    connect(m_view, &ImageView::sigZoomRatioChanged, this, &ImageViewer::updateChangeViewButton);
    if (auto* raster = qobject_cast<ImageView4Raster*>(m_view)) {
        connect(raster, &ImageView::sigRotated, this, &ImageViewer::updateChangeViewButton);
        connect(raster, &ImageView4Raster::sigDoubleClicked, this, &ImageViewer::updateChangeViewButton);
        connect(raster, &ImageView4Raster::sigRequestResizeWnd, this,
                [this](QSize sz) { emit sigCommand(VCT_ResizeWindow, sz); });
        // The top-level window answers whether it is maximized.
        connect(
            raster, &ImageView4Raster::sigIsWndMaximized, this,
            [this](bool& ret) {
                if (QWidget* w = window(); w && w != this && w->isMaximized())
                    ret = true;
            },
            Qt::DirectConnection);
    } else if (auto* svg = qobject_cast<ImageView4SVG*>(m_view)) {
        connect(svg, &ImageView::sigRotated, this, &ImageViewer::updateChangeViewButton);
    } else if (auto* ico = qobject_cast<ImageView4Ico*>(m_view)) {
        connect(ico, &ImageView4Ico::sigShowToast, this,
                [this](QString msg) { emit sigCommand(VCT_ShowToastMsg, msg); });
    }
}

// Out of line: every lookup hashes the id in the same unit that inserted it.
QAction* ImageViewer::action(glim_image::Action id) const
{
    return m_actions.action(id);
}

QAction* ImageViewer::makeAction(glim_image::Action id, const char* key, const char* text, bool checkable)
{
    const QString shortcut = key ? SettingsHelper::instance()->getIni(key).toString() : QString();
    return m_actions.addAction(id, shortcut, text && *text ? tr(text) : QString(), checkable);
}

void ImageViewer::initActions()
{
    using namespace glim_image;
    ImageView* v = m_view;
    connect(makeAction(RotateRight, "Keyboard/img_rotate_right", "Rotate Right"), &QAction::triggered, v,
            &ImageView::onRotateRight);
    connect(makeAction(RotateLeft, "Keyboard/img_rotate_left", "Rotate Left"), &QAction::triggered, v,
            &ImageView::onRotateLeft);
    connect(makeAction(FlipH, "Keyboard/img_flip_h", "Flip Horizontal"), &QAction::triggered, v, &ImageView::onFlipH);
    connect(makeAction(FlipV, "Keyboard/img_flip_v", "Flip Vertical"), &QAction::triggered, v, &ImageView::onFlipV);
    connect(makeAction(Minimap, "Keyboard/img_minimap", "Minimap", true), &QAction::triggered, this, [this] {
        if (m_view)
            m_view->updateMinimapState(!m_view->isMinimapShown());
    });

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
    if (auto* anim = qobject_cast<ImageView4Animated*>(m_view); anim && m_viewType == VT_Animated) {
        QAction* next = makeAction(NextFrame, "Keyboard/media_forward", "Next Frame");
        connect(next, &QAction::triggered, anim, &ImageView4Animated::stepForward);
        next->setEnabled(false);
        QAction* prev = makeAction(PrevFrame, "Keyboard/media_backward", "Previous Frame");
        connect(prev, &QAction::triggered, anim, &ImageView4Animated::stepBackward);
        prev->setEnabled(false);
        QAction* play = makeAction(PlayPause, "Keyboard/media_play_pause", "Play / Pause");
        connect(play, &QAction::triggered, anim, &ImageView4Animated::togglePlay);
        play->setEnabled(false);
        zoomActions(true);
    } else if (auto* raster = qobject_cast<ImageView4Raster*>(m_view); raster && m_viewType == VT_Raster) {
        zoomActions(false);
        connect(makeAction(Expand, "Keyboard/img_expand", "Expand"), &QAction::triggered, raster,
                &ImageView4Raster::onExpand);
    } else if (qobject_cast<ImageView4SVG*>(m_view) && m_viewType == VT_Svg) {
        zoomActions(true);
        connect(action(ChangeView), &QAction::triggered, this, &ImageViewer::updateChangeViewButton);
        makeAction(ViewSource, "Keyboard/img_view_source", "XML");
    } else if (auto* ico = qobject_cast<ImageView4Ico*>(m_view); ico && m_viewType == VT_MultiImage) {
        QAction* exp = makeAction(ExportIco, "Keyboard/img_ico_export", "Export Selected Image as PNG");
        connect(exp, &QAction::triggered, ico, &ImageView4Ico::exportCurrentImage);
        exp->setEnabled(false);
    }
    m_actions.addKeypadZoomShortcuts(ZoomIn, ZoomOut);

    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const char* bgTexts[5] = {"None", "Transparent", "Black", "Grey", "White"};
    for (int k = 0; k <= 4; ++k) {
        QAction* a = makeAction(Action(BgNone + k), nullptr, bgTexts[k], true);
        group->addAction(a);
        a->setChecked(k == backgroundKind());
        connect(a, &QAction::triggered, this, [k] { setBackgroundForAll(k); });
    }
    connect(makeAction(CycleBackground, "Keyboard/img_cycle_background", ""), &QAction::triggered, this, [this] {
        const int kind = backgroundKind();
        int next = 0;
        if (kind >= 0 && kind <= 3)
            next = kind + 1;
        else
            next = m_theme == 0 ? 1 : 0;
        setBackgroundForAll(next);
    });
}

void ImageViewer::initCtrlbar(QBoxLayout* layout)
{
    using namespace glim_image;
    QBoxLayout* l = layout;
    auto add = [l](QWidget* w) {
        if (l)
            l->addWidget(w, 0);
    };
    if (l)
        l->addStretch(0);
    if (m_viewType == VT_Animated) {
        m_frameLabel = new QLabel(this);
        add(m_frameLabel);
        m_frameLabel->hide();
        m_playBtn = m_actions.createButton(PlayPause, QString(kGlyphPlay), QString());
        m_playBtn->setParent(this);
        add(m_playBtn);
        m_playBtn->show();
        if (auto* anim = qobject_cast<ImageView4Animated*>(m_view)) {
            connect(anim, &ImageView4Animated::sigStateChanged, m_playBtn, [this](bool playing) {
                m_frameLabel->setVisible(!playing);
                m_playBtn->setText(QString(playing ? kGlyphPause : kGlyphPlay));
            });
            connect(anim, &ImageView4Animated::sigCurFrameIndex, this, [this](int index, int count) {
                m_playBtn->setVisible(count > 1);
                m_frameLabel->setText(QStringLiteral("%1/%2").arg(index + 1).arg(count));
                const double advance = QFontMetricsF(m_frameLabel->font()).horizontalAdvance(m_frameLabel->text());
                m_frameLabel->setFixedSize(int(advance + 10 * m_dpr + 10 * m_dpr), int(30 * m_dpr));
            });
        }
        m_changeViewBtnAnimated = m_actions.createButton(ChangeView, QString(kGlyphActualSize), QString());
        m_changeViewBtnAnimated->setParent(this);
        add(m_changeViewBtnAnimated);
        m_changeViewBtnAnimated->hide();
    } else if (m_viewType == VT_Svg) {
        if (!ViewerSelector::isViewerDisabled(QStringLiteral("Text"))) {
            m_viewSourceBtn = m_actions.createButton(ViewSource, QString(kGlyphSource), QString());
            m_viewSourceBtn->setParent(this);
            add(m_viewSourceBtn);
            if (QAction* src = action(ViewSource))
                connect(src, &QAction::triggered, this,
                        [this] { emit sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Text")); });
        }
        m_changeViewBtnSvg = m_actions.createButton(ChangeView, QString(kGlyphActualSize), QString());
        m_changeViewBtnSvg->setParent(this);
        add(m_changeViewBtnSvg);
        m_changeViewBtnSvg->hide();
    } else if (m_viewType == VT_Raster) {
        m_changeViewBtnRaster = m_actions.createButton(ChangeView, QString(kGlyphActualSize), QString());
        m_changeViewBtnRaster->setParent(this);
        add(m_changeViewBtnRaster);
        m_changeViewBtnRaster->hide();
    }
    m_rotateBtn = m_actions.createButton(RotateRight, QString(kGlyphRotate), QString());
    m_rotateBtn->setParent(this);
    add(m_rotateBtn);
    m_rotateBtn->hide();
    if (viewerContextIsMainWnd(context())) {
        connect(m_view, &ImageView::sigMinimapStateChanged, this,
                [](bool shown) { SettingsHelper::instance()->setIni(QStringLiteral("Image/show_minimap"), shown); });
    }
    m_sizeLabel = new QLabel(this);
    add(m_sizeLabel);
    m_sizeLabel->installEventFilter(this);
    if (m_viewType == VT_Raster) {
        m_progress = new SmallProgressWgt(this);
        add(m_progress);
    }
}

void ImageViewer::startWorker()
{
    ViewerContext* ctx = context();
    PicWorkerConfig config;
    config.minViewerSize = viewerContextSizeMin(ctx);
    config.maxViewerSize = viewerContextSizeMax(ctx);
    config.viewType = quint8(m_viewType);
    config.devicePixelRatio = ctx ? ctx->devicePixelRatio() : 1.0;
    config.viewStyle = m_view ? m_view->contextData().viewStyle : 0;
    config.maxReadSize = setting("Image/max_read_size", 157286400).toLongLong();
    config.rawExtraSuffixes = setting("Image/raw_extra_support", QStringList()).toStringList();

    PicWorker* worker = nullptr;
    switch (m_viewType) {
    case glim_image::VT_Animated:
        worker = new PicWorkerAnimated();
        break;
    case glim_image::VT_Svg: {
        auto* svg = new PicWorkerSvg();
        svg->setCancelFlag(m_workerCancel);
        worker = svg;
        break;
    }
    case glim_image::VT_MultiImage:
        worker = new PicWorkerIco();
        break;
    default:
        worker = new PicWorkerRaster();
    }
    worker->setPath(ctx ? ctx->path() : QString());
    worker->setConfig(config);
    connect(worker, &PicWorker::sigLoadFinished, this, &ImageViewer::onParsedWithResult);
    if (auto* raster = qobject_cast<PicWorkerRaster*>(worker)) {
        connect(raster, &PicWorkerRaster::sigViewerSizeKnown, this, &ImageViewer::onViewerSizeKnown);
        raster->setPreviewShown(m_previewShown.get_future().share());
        connect(raster, &PicWorkerRaster::sigLoadFinished4RasterFull, this, [this](QImage full, RasterFullState state) {
            if (auto* view = qobject_cast<ImageView4Raster*>(m_view))
                view->setFullImage(full);
            setFullImageState(int(state));
            updateChangeViewButton();
        });
    }
    auto* thread = new GlimThread();
    connect(thread, &QThread::started, worker, &AbstractWorker::run);
    startWorkerThread(thread, this, worker, true);
}

QString ImageViewer::failureReason() const
{
    const QString path = context() ? context()->path() : QString();
    const QFileInfo fi(path);
    if (!fi.exists())
        return tr("The file does not exist.");
    if (!fi.isReadable())
        return tr("The file cannot be read.");
    if (fi.size() == 0)
        return tr("The file is empty.");
    return tr("The picture is damaged, cut short or not in the format its name says.");
}

void ImageViewer::reportFailure(const QString& reason)
{
    if (m_failed)
        return;
    m_failed = true;
    if (m_messageLabel && m_view) {
        const QString name = context() ? QFileInfo(context()->path()).fileName() : QString();
        m_messageLabel->setText(tr("Cannot show %1").arg(name) + QStringLiteral("\n") + reason);
        m_messageLabel->setGeometry(m_view->rect());
        m_messageLabel->show();
        m_messageLabel->raise();
    }
    // The window replaces a failed viewer, possibly at once: the reason goes to it first (its property page keeps
    // it), and nothing of this viewer is touched once the failure has been reported.
    QPointer<ImageViewer> self(this);
    emit sigCommand(VCT_ShowToastMsg, reason);
    if (self)
        emit sigCommand(VCT_StateChange, 2);
}

void ImageViewer::onViewerSizeKnown(QSize size)
{
    if (m_failed || m_pictureSize.isValid() || size.isEmpty())
        return;
    // The window can take its size while the picture still decodes: its first frame then only paints.
    m_preferredSize = size;
    setProperty("glim_preferred_size_final", true);
    emit sigCommand(VCT_StateChange, int(VCV_Loading));
}

void ImageViewer::onParsedWithResult(const PicLoadResult& result)
{
    if (!result.ok) {
        if (result.refusedForSize)
            markRefusedForSize(this);
        reportFailure(result.reason.isEmpty() ? failureReason() : result.reason);
        return;
    }
    m_pictureSize = result.imageSize;
    m_preferredSize = result.viewerSize;
    m_meta = result.meta;
    // A picture shown with a notice (the file ends before the picture does).
    m_notice = result.reason;
    if (m_preferredSize.isEmpty()) {
        GLIM_ERROR(lcImgView) << m_preferredSize;
        reportFailure(failureReason());
        return;
    }
    m_view->setViewerSize(m_preferredSize);
    m_view->loadSource(result.source);
    if (m_viewType == glim_image::VT_Raster && !m_previewShownMarked) {
        m_previewPaintPending = true;
        m_view->viewport()->installEventFilter(this);
    }
    // An animation's player loads on its own thread: its first frame arrives later, and so does its failure.
    auto* animated = qobject_cast<ImageView4Animated*>(m_view);
    if (animated && animated->player()) {
        connect(animated, &ImageView4Animated::sigLoadFailed, this, [this] { reportFailure(failureReason()); });
        connect(animated, &ImageView4Animated::sigFirstFrame, this, &ImageViewer::showLoaded, Qt::SingleShotConnection);
        return;
    }
    if (m_view->scene()->items().isEmpty()) {
        // A view that could not build its picture (a damaged animation or drawing) shows nothing: that is a
        // failure, not a loaded picture.
        reportFailure(failureReason());
        return;
    }
    showLoaded();
}

void ImageViewer::markPreviewShown()
{
    if (std::exchange(m_previewShownMarked, true))
        return;
    qCDebug(lcImgView) << "[img]"
                       << "preview on screen";
    m_previewShown.set_value();
}

void ImageViewer::showLoaded()
{
    if (m_viewType == glim_image::VT_MultiImage) {
        const QSize s = m_view->pictureSize();
        if (s.isValid() && !s.isEmpty())
            m_preferredSize = s;
    } else if (m_viewType == glim_image::VT_Animated) {
        if (auto* anim = qobject_cast<ImageView4Animated*>(m_view); anim && m_playBtn)
            m_playBtn->setVisible(anim->isMultiFrame());
        if (m_frameLabel)
            m_frameLabel->hide();
    }
    if (m_rotateBtn)
        m_rotateBtn->show();
    if (m_sizeLabel)
        m_sizeLabel->setText(QStringLiteral("%1×%2").arg(m_pictureSize.width()).arg(m_pictureSize.height()));
    if (m_viewType == glim_image::VT_Raster)
        setFullImageState(0);
    updateChangeViewButton();
    const QString notice = m_notice;
    QPointer<ImageViewer> self(this);
    // The host may replace (delete) this viewer while it handles the state change.
    emit sigCommand(VCT_StateChange, 1);
    // The notice once the window shows the picture (a toast on a window not yet shown is lost).
    if (self && !notice.isEmpty()) {
        GLIM_ERROR(lcImgView) << notice;
        emit sigCommand(VCT_ShowToastMsg, notice);
    }
}

void ImageViewer::setFullImageState(int state)
{
    m_fullImageState = state;
    if (!m_progress)
        return;
    if (state == 0) {
        m_progress->setToolTip(fullImageStateText(0));
        m_progress->setBusy(true);
    } else {
        m_progress->setBusy(false);
        m_progress->hide();
        m_progress->setToolTip(QString());
    }
}

void ImageViewer::customEvent(QEvent* event)
{
    if (event->type() == ViewEvent::kType && static_cast<ViewEvent*>(event)->kind() == ViewEvent::CT_PostLoaded) {
        qCDebug(lcImgView) << "[img]"
                           << "CT_PostLoaded";
        if (m_view) {
            m_view->setViewerSize(QSize());
            m_view->applyMinimapSetting();
        }
    }
    ViewerBase::customEvent(event);
}

void ImageViewer::updateDPR(double ratio)
{
    qCDebug(lcImgView) << "[img]"
                       << "updateDPR" << ratio;
    m_dpr = ratio;
    if (m_view)
        m_view->updateDPR(ratio);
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

void ImageViewer::updateTheme(int theme)
{
    m_theme = theme;
    glim_image::color::updateColors(theme);
    qCDebug(lcImgView) << "[img]"
                       << "updateTheme" << theme;
    if (m_view)
        m_view->updateTheme(theme);
    if (m_progress)
        m_progress->setDark(theme == 1);
    if (m_messageLabel)
        m_messageLabel->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                          .arg(app_theme::getColorForTheme(4, theme).name())
                                          .arg(int(15 * m_dpr)));
    if (theme == 0 && backgroundKind() == 0)
        setBackgroundForAll(1);
}

void ImageViewer::onCopyTriggered()
{
    if (m_view)
        m_view->copy2Clipboard();
}

QToolButton* ImageViewer::changeViewButton() const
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

void ImageViewer::updateChangeViewButton()
{
    QToolButton* btn = changeViewButton();
    if (!btn)
        return;
    btn->hide();
    if (!m_view)
        return;
    QSize picture = m_view->pictureSize();
    if (!picture.isValid())
        return;
    QSize showing = m_view->getShowingSize();
    if (m_view->isRotated90()) {
        picture.transpose();
        showing.transpose();
    }
    const bool visible = showing != picture || showing.width() > width() || showing.height() > height();
    if (QAction* a = action(glim_image::ChangeView)) {
        if (m_view->zoomMode() != 0) {
            const QString tip = QCoreApplication::translate("SettingsWndFileType", "Auto Fit");
            a->setToolTip(tip);
            btn->setToolTip(tip);
            btn->setText(QString(kGlyphAutoFit));
        } else {
            a->setToolTip(tr("Actual Size"));
            btn->setToolTip(tr("Actual Size"));
            btn->setText(QString(kGlyphActualSize));
        }
    }
    btn->setVisible(visible);
}

void ImageViewer::resizeEvent(QResizeEvent* event)
{
    ViewerBase::resizeEvent(event);
    if (m_messageLabel && m_view && m_messageLabel->isVisible())
        m_messageLabel->setGeometry(m_view->rect());
    updateChangeViewButton();
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (m_previewPaintPending && m_view && watched == m_view->viewport() && event->type() == QEvent::Paint) {
        m_previewPaintPending = false;
        m_view->viewport()->removeEventFilter(this);
        // Queued: the window's backing store goes to the screen once its paint events are done.
        QMetaObject::invokeMethod(this, &ImageViewer::markPreviewShown, Qt::QueuedConnection);
    }
    if (watched == m_sizeLabel && event->type() == QEvent::Enter)
        m_sizeLabel->setToolTip(infoToolTip());
    return ViewerBase::eventFilter(watched, event);
}

QString ImageViewer::fullImageStateText(int state) const
{
    switch (state) {
    case 0:
        return tr("Loading full image");
    case 2: {
        auto* raster = qobject_cast<ImageView4Raster*>(m_view);
        if (!raster || !raster->fullImage().size().isValid())
            return QString();
        const QSize s = raster->fullImage().size();
        return QStringLiteral("%1: %2").arg(tr("Downscaled full image"),
                                            QStringLiteral("%1×%2").arg(s.width()).arg(s.height()));
    }
    case 4:
        return tr("Failed to load full image");
    default:
        return QString();
    }
}

void ImageViewer::formatSizeLine(const QSize& shown, const QSize& picture, quint16 precision, QString& out)
{
    if (!shown.isValid() || !picture.isValid() || picture.width() == 0)
        return;
    const double pct = 100.0 * shown.width() / picture.width();
    out = QStringLiteral("%1×%2 (%3%)").arg(shown.width()).arg(shown.height()).arg(pct, 0, 'g', precision);
}

QString ImageViewer::infoToolTip() const
{
    if (!m_view)
        return QString();
    QStringList lines;
    QString line;
    if (m_view->viewType() == glim_image::VT_Raster) {
        formatSizeLine(m_view->getShowingSize(), m_view->pictureSize(), 4, line);
        if (!line.isEmpty())
            lines << line;
        const QString state = fullImageStateText(m_fullImageState);
        if (!state.isEmpty())
            lines << state;
    } else if (m_view->viewType() == glim_image::VT_Svg) {
        formatSizeLine(m_view->getShowingSize(), m_view->pictureSize(), 6, line);
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QList<std::pair<QString, QString>> ImageViewer::propertyRows() const
{
    QList<std::pair<QString, QString>> rows;
    const QSize size = m_pictureSize.isValid() ? m_pictureSize : QSize(-1, -1);
    rows.append({tr("Width"), QString::number(size.width())});
    rows.append({tr("Height"), QString::number(size.height())});
    if (m_viewType == glim_image::VT_Animated) {
        if (auto* anim = qobject_cast<ImageView4Animated*>(m_view); anim && anim->frameCount() > 0) {
            rows.append({tr("Image Count"), QString::number(anim->frameCount())});
            rows.append(
                {tr("Loop Count"), anim->loopCount() == -1 ? tr("Forever") : QString::number(anim->loopCount())});
        }
    } else if (m_viewType == glim_image::VT_MultiImage) {
        if (!m_meta.value(QStringLiteral("image_count")).isEmpty())
            rows.append({tr("Image Count"), m_meta.value(QStringLiteral("image_count"))});
        if (!m_meta.value(QStringLiteral("embedded_sizes")).isEmpty())
            rows.append({tr("Sizes"), m_meta.value(QStringLiteral("embedded_sizes"))});
    } else {
        const QString suffix = context() ? context()->suffix() : QString();
        if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("tif")) {
            if (setting("Image/use_internal_exif_reader", true).toBool()) {
                QMap<QString, QString> exif;
                exifwrapper::getImgExifInfo(context()->path(), exif,
                                            quint64(setting("Image/max_read_size", 157286400).toLongLong()));
                for (auto it = exif.cbegin(); it != exif.cend(); ++it) {
                    if (!it.value().isEmpty())
                        rows.append({it.key(), it.value()});
                }
            }
        } else {
            for (auto it = m_meta.cbegin(); it != m_meta.cend(); ++it) {
                QString value = it.value();
                if (value.size() > 150)
                    value = value.left(150) + QStringLiteral("...");
                rows.append({it.key(), value});
            }
        }
    }
    return rows;
}

void ImageViewer::appendProperties()
{
    const QList<std::pair<QString, QString>> rows = propertyRows();
    if (m_view)
        m_view->setFocus();
    emit sigCommand(VCT_AppendProperty, QVariant::fromValue(rows));
}
