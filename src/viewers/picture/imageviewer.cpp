/*
 * Runs the display of one picture file, from choosing a view to telling the host how it went. The
 * file decides a view type, which selects both the view and the worker that decodes for it on
 * another thread. The worker's result comes back to onParsedWithResult, which fills the view and
 * ends in showLoaded or reportFailure; both inform the host through sigCommand. Since the host may
 * delete the viewer during such a signal, the code after it checks a QPointer first. Background
 * changes go to all open viewers through a shared list.
 */
#include "viewers/picture/imageviewer.h"

#include "framework/extensionrules.h"
#include "framework/viewercontext.h"
#include "framework/viewevent.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/gif/picworkeranimated.h"
#include "viewers/picture/imageactions.h"
#include "viewers/picture/imagecontrols.h"
#include "viewers/picture/imageview4ico.h"
#include "viewers/picture/picturebackground.h"
#include "viewers/picture/pictureimagelist.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/raster/picworkerraster.h"
#include "viewers/picture/svg/imageview4svg.h"
#include "viewers/picture/svg/picworkersvg.h"

#include <QFileInfo>
#include <QGraphicsItem>
#include <QImageReader>
#include <QLabel>
#include <QPointer>

#include <utility>

namespace {

// Each viewer adds itself in its constructor and leaves in its destructor. The list has no lock,
// so it belongs to the GUI thread, where widgets live.
QList<QPointer<ImageViewer>>& openViewers()
{
    static QList<QPointer<ImageViewer>> list;
    return list;
}

} // namespace

ImageViewer::ImageViewer(QWidget* parent) : ViewerBase(parent)
{
    qCDebug(lcImgView) << "[img]" << this;
    // The allocation limit and the meta types are set up before a worker exists: decoding has to
    // find the limit in place, and queued signals between threads can only carry registered types.
    glim_image::ensureImageAllocationLimit();
    glim_image::registerPictureMetaTypes();
    qRegisterMetaType<PictureImageList>("PictureImageList");
    openViewers().append(QPointer<ImageViewer>(this));
    m_commands = new ImageActions(this, m_actions);
    m_controls = new ImageControls(this, m_actions);
}

ImageViewer::~ImageViewer()
{
    // A rendering the worker still waits for is not wanted any more.
    m_workerCancel->store(true);
    qCDebug(lcImgView) << "[img]"
                       << "~" << this;
    // This has to happen in the destructor's body, while a QPointer to this object still compares
    // equal to the stored one. Once the base destructors have run, such pointers read null; the
    // next line clears entries of that kind.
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
    // With null entries dropped first, the loop can use each pointer without checking it.
    openViewers().removeAll(QPointer<ImageViewer>());
    for (const QPointer<ImageViewer>& v : std::as_const(openViewers())) {
        // The background actions are numbered in a row from BgNone, so kind 3 checks BgNone + 3
        // and unchecks the other four.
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

// The order of the tests matters. For "apng" and "webp" the file's content is examined, since the
// suffix alone does not tell whether it moves. An "apng" file is settled at once, as animated or
// raster, while a still "webp" falls through to the suffix tests and ends as raster if none of
// them claims it.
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

// The type chosen here must match the worker chosen in startWorker, because loadSource has to
// understand the source that worker sends. A new view type needs a case in both places, otherwise
// the raster default takes it.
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

QVariant ImageViewer::setting(const char* key, const QVariant& fallback)
{
    // An empty text counts as unset here.
    const QVariant v = SettingsHelper::instance()->getIni(key);
    // Texts such as "0" or "false" are real values and pass through, so the caller's conversion
    // sees them. An empty "Image/zoom_step", in contrast, gives the fallback 1.25.
    if (!v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
        return fallback;
    return v;
}

ImageView::ContextData ImageViewer::readContextData(bool isMainWnd)
{
    ImageView::ContextData d;
    d.isMainWnd = isMainWnd;
    d.accelerate = setting("Image/accelerate", true).toBool();
    d.showMinimap = setting("Image/show_minimap", true).toBool();
    d.minimapScale = setting("Image/minimap_scale", 1.0).toDouble();
    // A stored 9 is bounded to 4, and a stored 0.5 falls back to the default step.
    d.zoomStep = ImageView::normalizedZoomStep(setting("Image/zoom_step", 1.25).toDouble());
    // The other settings are read once, when the view is created. This one is read again at each
    // call, so a changed wheel setting also reaches viewers that are already open. A missing value
    // or one that is not a number counts as false.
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
    // The order is fixed by what each step uses: actions and control bar need the view,
    // updateTheme computes a font size from the m_dpr that updateDPR stores, and the worker starts
    // last so that its result finds everything built. Without a context the ratio is 1.0 and the
    // theme 0; a negative theme also becomes 0.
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
    // The lookup runs when the view asks, not now, so it also finds the actions that initActions
    // creates after this.
    m_view->setActionProvider([this](glim_image::Action id) { return m_actions.action(id); });
    if (content)
        content->addWidget(m_view, 0);

    // A child of the view outside any layout, so it lies over the picture; reportFailure and
    // resizeEvent set its geometry by hand.
    m_messageLabel = new QLabel(m_view);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();

    connect(m_view, &ImageView::sigUpdateDefaultViewMode, this, [this](int v) {
        qCDebug(lcImgView) << "[img]"
                           << "sigUpdateDefaultViewMode" << v;
        // Only the main window's viewer stores the new default, but the toast appears in either
        // case.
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
                // The answer goes back through the reference argument, so the slot must finish
                // before the emit returns; the direct connection ensures that. A viewer that is
                // itself the top-level window leaves ret unchanged.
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

QAction* ImageViewer::action(glim_image::Action id) const
{
    return m_actions.action(id);
}

void ImageViewer::initActions()
{
    m_commands->init(m_view, m_viewType);
}

void ImageViewer::initCtrlbar(QBoxLayout* layout)
{
    m_controls->build(layout, m_view, m_viewType);
}

void ImageViewer::startWorker()
{
    // What the worker needs from context and settings is collected here and handed over as a
    // config, before its thread runs.
    ViewerContext* ctx = context();
    PicWorkerConfig config;
    config.minViewerSize = viewerContextSizeMin(ctx);
    config.maxViewerSize = viewerContextSizeMax(ctx);
    config.viewType = quint8(m_viewType);
    config.devicePixelRatio = ctx ? ctx->devicePixelRatio() : 1.0;
    config.viewStyle = m_view ? m_view->contextData().viewStyle : 0;
    // The fallback equals 150 × 1024 × 1024.
    config.maxReadSize = setting("Image/max_read_size", 157286400).toLongLong();
    config.rawExtraSuffixes = setting("Image/raw_extra_support", QStringList()).toStringList();

    PicWorker* worker = nullptr;
    switch (m_viewType) {
    case glim_image::VT_Animated:
        worker = new PicWorkerAnimated();
        break;
    case glim_image::VT_Svg: {
        auto* svg = new PicWorkerSvg();
        // The flag is shared with this viewer: the destructor sets it, so a worker still waiting
        // for a rendering learns that the result is no longer wanted.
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
    // With the viewer as receiver, signals emitted on the worker's thread run their slots on the
    // viewer's thread, where widgets may be touched. A viewer that is gone simply gets no call.
    connect(worker, &PicWorker::sigLoadFinished, this, &ImageViewer::onParsedWithResult);
    if (auto* raster = qobject_cast<PicWorkerRaster*>(worker)) {
        connect(raster, &PicWorkerRaster::sigViewerSizeKnown, this, &ImageViewer::onViewerSizeKnown);
        // A promise gives out its future only once and a second get_future throws, so startWorker
        // can run just once per viewer. The future becomes ready in markPreviewShown.
        raster->setPreviewShown(m_previewShown.get_future().share());
        connect(raster, &PicWorkerRaster::sigLoadFinished4RasterFull, this, [this](QImage full, RasterFullState state) {
            if (auto* view = qobject_cast<ImageView4Raster*>(m_view))
                view->setFullImage(full);
            setFullImageState(int(state));
            updateChangeViewButton();
        });
    }
    auto* thread = new GlimThread();
    // Connected before the thread is handed over to be started, so that the started signal cannot
    // be missed.
    connect(thread, &QThread::started, worker, &AbstractWorker::run);
    startWorkerThread(thread, this, worker, true);
}

// Looks at the file at the time of the failure, from the plainest cause to the most general, and
// the first match wins. Without a context the path is empty, which gives the "does not exist"
// text.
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
    // Only the first failure is reported; an animation's player, for example, can still signal one
    // after the viewer has already failed.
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
    // The early size is only useful until the result is in: a valid m_pictureSize means
    // onParsedWithResult has already set the final sizes, and this signal must not overwrite them.
    if (m_failed || m_pictureSize.isValid() || size.isEmpty())
        return;
    // The window can take its size while the picture still decodes: its first frame then only paints.
    m_preferredSize = size;
    // Set before the signal, because a directly connected host handles the state change, and may
    // read the size and this property, before emit returns.
    setProperty("glim_preferred_size_final", true);
    emit sigCommand(VCT_StateChange, int(VCV_Loading));
}

void ImageViewer::onParsedWithResult(const PicLoadResult& result)
{
    if (!result.ok) {
        // The mark has to be set before reportFailure, since the host may replace this viewer
        // during that call. The worker's own reason takes precedence over the one guessed from the
        // file.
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
    // A result can be ok and still carry no usable viewer size; that is treated as a failure
    // before the view is touched.
    if (m_preferredSize.isEmpty()) {
        GLIM_ERROR(lcImgView) << m_preferredSize;
        reportFailure(failureReason());
        return;
    }
    // Given before loadSource, so the view already knows its coming size while it builds the
    // picture. customEvent clears it again after CT_PostLoaded.
    m_view->setViewerSize(m_preferredSize);
    m_view->loadSource(result.source);
    // Only the raster worker holds the future for the shown preview. The filter is installed after
    // loadSource, so the first paint it catches comes after the picture was handed to the view.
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
    // Setting a promise's value twice throws, so the flag lets only the first call through.
    if (std::exchange(m_previewShownMarked, true))
        return;
    qCDebug(lcImgView) << "[img]"
                       << "preview on screen";
    m_previewShown.set_value();
}

void ImageViewer::showLoaded()
{
    if (m_viewType == glim_image::VT_MultiImage) {
        // For icon files the laid-out tile column decides the preferred size instead of the
        // worker's figure, unless it is empty.
        const QSize s = m_view->pictureSize();
        if (s.isValid() && !s.isEmpty())
            m_preferredSize = s;
    }
    m_controls->showLoaded(m_pictureSize);
    if (m_viewType == glim_image::VT_Raster)
        setFullImageState(0);
    updateChangeViewButton();
    // Copied to a local because the member is gone if the host deletes this viewer during the
    // signal below.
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

// Keeps the stored state and the control bar in step. showLoaded starts raster pictures at 0, and
// the worker's full image later brings its RasterFullState as a number.
void ImageViewer::setFullImageState(int state)
{
    m_fullImageState = state;
    m_controls->showFullImageState(state);
}

void ImageViewer::customEvent(QEvent* event)
{
    // The cast to ViewEvent is valid only after the type test, so the order of the two conditions
    // matters.
    if (event->type() == ViewEvent::kType && static_cast<ViewEvent*>(event)->kind() == ViewEvent::CT_PostLoaded) {
        qCDebug(lcImgView) << "[img]"
                           << "CT_PostLoaded";
        if (m_view) {
            // The size set for the first display ends here, and the minimap setting is applied at
            // this point rather than while loading.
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
    m_controls->updateDPR(ratio);
}

void ImageViewer::updateTheme(int theme)
{
    m_theme = theme;
    // The shared colours change first, so that the view and the controls find the new ones when
    // they are updated below.
    glim_image::color::updateColors(theme);
    qCDebug(lcImgView) << "[img]"
                       << "updateTheme" << theme;
    if (m_view)
        m_view->updateTheme(theme);
    m_controls->updateTheme(theme);
    // The font follows the pixel ratio and is cut to whole pixels: at 1.5 it is int(22.5), so
    // 22px.
    if (m_messageLabel)
        m_messageLabel->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                          .arg(app_theme::getColorForTheme(4, theme).name())
                                          .arg(int(15 * m_dpr)));
    // Background 0 is not kept under theme 0. The change to 1 is stored and applies to every open
    // viewer, not just this one.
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
    return m_controls->changeViewButton();
}

QLabel* ImageViewer::sizeLabel() const
{
    return m_controls->sizeLabel();
}

SmallProgressWgt* ImageViewer::progressRing() const
{
    return m_controls->progressRing();
}

QToolButton* ImageViewer::playButton() const
{
    return m_controls->playButton();
}

QLabel* ImageViewer::frameCounter() const
{
    return m_controls->frameCounter();
}

void ImageViewer::updateChangeViewButton()
{
    m_controls->updateChangeViewButton();
}

void ImageViewer::resizeEvent(QResizeEvent* event)
{
    ViewerBase::resizeEvent(event);
    // A hidden label needs no update, because reportFailure sets its geometry when it shows it.
    if (m_messageLabel && m_view && m_messageLabel->isVisible())
        m_messageLabel->setGeometry(m_view->rect());
    updateChangeViewButton();
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees the event before the viewport paints, so nothing is on screen yet at this
    // point. The flag and the filter are dropped at once, as only the first paint counts.
    if (m_previewPaintPending && m_view && watched == m_view->viewport() && event->type() == QEvent::Paint) {
        m_previewPaintPending = false;
        m_view->viewport()->removeEventFilter(this);
        // Queued: the window's backing store goes to the screen once its paint events are done.
        QMetaObject::invokeMethod(this, &ImageViewer::markPreviewShown, Qt::QueuedConnection);
    }
    // The tooltip is built each time the mouse enters, so it shows the current information.
    // Neither branch consumes the event; the base class decides about that.
    if (QLabel* label = sizeLabel(); watched == label && event->type() == QEvent::Enter)
        label->setToolTip(infoToolTip());
    return ViewerBase::eventFilter(watched, event);
}

void ImageViewer::appendProperties()
{
    const QList<std::pair<QString, QString>> rows = propertyRows();
    if (m_view)
        m_view->setFocus();
    // The receiver must unwrap exactly this list-of-pairs type, since the rows travel inside a
    // QVariant.
    emit sigCommand(VCT_AppendProperty, QVariant::fromValue(rows));
}
