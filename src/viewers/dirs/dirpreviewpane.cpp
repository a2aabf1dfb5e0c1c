/*
 * Shows one item at a time as a picture, text, shell thumbnail or icon. Each request gets a new
 * number and a new cancel flag; slow work runs on a thread per task and comes back through
 * sendBack to the user-interface thread, where accepts refuses what is out of date. In rich mode a
 * failed load steps down from the decoder to the shell thumbnail and then to the icon, while plain
 * mode reports a failed picture by a signal. Text takes another path: one text view parses one
 * file at a time. Widgets and request state are touched on the user-interface thread only.
 */
#include "viewers/dirs/dirpreviewpane.h"

#include "framework/viewerselector.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "viewers/dirs/decoders/dirpreviewdecoders.h"
#include "viewers/dirs/dirgallerycell.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/previewcanvaswgt.h"
#include "viewers/syshandler/syshandlerthumb.h"
#include "viewers/text/simpleview.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QStackedLayout>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

// The default of "Image/max_read_size"; plain mode always uses it.
constexpr int kDefaultReadLimit = 157286400;
constexpr int kReloadPauseMs = 150;
constexpr int kTextFontPixels = 12;
constexpr int kTextLineLimit = 1000;
// Shared by all panes of the process. A result that sendBack stops is not counted as dropped, only
// one that accepts refuses.
std::atomic<int> g_dropped{0};
std::atomic<int> g_finished{0};

// The suffix must already be in lower case. An empty list means that no viewer may be used for it.
QStringList candidateTypes(const QString& lowerSuffix)
{
    if (lowerSuffix.isEmpty() || ViewerSelector::isTypeDisabled(lowerSuffix))
        return {};
    return ViewerSelector::getViewersForExt(lowerSuffix);
}

bool offersType(const QStringList& candidates, const QString& type)
{
    return candidates.contains(type) && !ViewerSelector::isViewerDisabled(type);
}

// Runs the task on a thread of its own that deletes itself; false when the thread did not start.
template <typename Task> bool startTask(Task&& task)
{
    QThread* thread = QThread::create([work = std::forward<Task>(task)]() mutable {
        work();
        ++g_finished;
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    // A short task may have ended already, so "not running" alone does not prove a failed start.
    // The pointer is still valid here: the deferred deletion waits for the event loop of the
    // thread that made the object.
    if (!thread->isRunning() && !thread->isFinished()) {
        thread->deleteLater();
        return false;
    }
    return true;
}

// Queues `apply` to the user-interface thread unless the request was cancelled meanwhile.
template <typename Apply> void sendBack(const std::shared_ptr<std::atomic_bool>& flag, Apply&& apply)
{
    // This check spares a useless event, but the request can still be cancelled while the call is
    // queued, so the receivers test again with accepts.
    if (flag->load() || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Apply>(apply));
}

// The bounding box of the pixels that are not (nearly) transparent; the image itself when there are none.
QImage trimTransparentMargins(const QImage& image)
{
    if (image.isNull())
        return image;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRect drawn = opaqueBounds(argb);
    // Without drawn pixels the box is empty, and QImage::copy takes an empty rectangle to mean the
    // whole image; the original is returned directly instead.
    return drawn.isEmpty() ? image : argb.copy(drawn);
}

// The picture fitted into the target; null when it cannot be read, the decoders cannot be loaded or the request is
// cancelled meanwhile (a drawing's rendering is then killed). Task threads only.
QImage quickPicture(const QString& path, const QSize& target, int limit, const QStringList& rawExtra,
                    const std::atomic_bool& cancel)
{
    const glim_dirs::PreviewDecoders* d = glim_dirs::previewDecoders();
    return d ? d->picture(path, target, limit, rawExtra, cancel) : QImage();
}

} // namespace

DirPreviewPane::DirPreviewPane(bool richMode, QWidget* parent) : QWidget(parent), rich(richMode)
{
    setFocusPolicy(Qt::NoFocus);
    canvas = new PreviewCanvasWgt(this);
    stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(canvas);
    connect(canvas, &PreviewCanvasWgt::sigResized, this, &DirPreviewPane::onCanvasResized);
}

DirPreviewPane::~DirPreviewPane()
{
    // Running tasks are told to stop but not waited for. They reach the pane only through a
    // QPointer, which is null by the time a queued result looks at it.
    cancelCurrent();
}

int DirPreviewPane::droppedResults()
{
    return g_dropped.load();
}

int DirPreviewPane::finishedTasks()
{
    return g_finished.load();
}

QString DirPreviewPane::shownCaption() const
{
    return canvas->caption();
}

const QImage& DirPreviewPane::shownImage() const
{
    return canvas->image();
}

bool DirPreviewPane::isReloadPending() const
{
    return resizeTimer && resizeTimer->isActive();
}

bool DirPreviewPane::isPreviewable(const QString& p) const
{
    QString kind;
    return isPreviewable(p, kind);
}

bool DirPreviewPane::isPreviewable(const QString& p, QString& kind) const
{
    // The kind is "Unknown" on each path that returns false, so a caller never reads a stale one.
    kind = QStringLiteral("Unknown");
    const QFileInfo info(p);
    if (p.isEmpty() || info.isDir() || ViewerSelector::isCloudFileBlocked(info))
        return false;
    QStringList candidates = candidateTypes(info.suffix().toLower());
    if (candidates.isEmpty())
        return false;
    for (const char* type : {"Text", "Image"}) {
        if (ViewerSelector::isViewerDisabled(QLatin1String(type)))
            candidates.removeAll(QLatin1String(type));
    }
    if (!rich || ViewerSelector::isViewerDisabled(QStringLiteral("PDF")))
        candidates.removeAll(QStringLiteral("PDF"));
    // The order here decides, not that of the candidates: a suffix offered as Text and Image gets
    // the kind "Image".
    for (const char* type : {"Image", "PDF", "Text"}) {
        if (candidates.contains(QLatin1String(type))) {
            kind = QLatin1String(type);
            return true;
        }
    }
    return false;
}

// The old flag is set before it is replaced. Tasks share ownership of their own flag, so they go
// on seeing "cancelled" after the pane has moved to the new one.
void DirPreviewPane::newRequest()
{
    cancelCurrent();
    ++request;
    cancel = std::make_shared<std::atomic_bool>(false);
}

void DirPreviewPane::cancelCurrent()
{
    if (cancel)
        cancel->store(true, std::memory_order_relaxed);
    stopShellFetch();
}

void DirPreviewPane::stopShellFetch()
{
    if (shellTimer)
        shellTimer->stop();
    // The slot itself stays with the shell task until its call returns, so hung thumbnailers cannot pile up.
    shellSlot.reset();
}

void DirPreviewPane::resetReloadState()
{
    reloadablePath.clear();
    // Smaller than any target, so a reload check made before the first result does not take the
    // picture for large enough.
    loadedSize = QSize(-1, -1);
    naturalSize = false;
    if (resizeTimer)
        resizeTimer->stop();
}

// Device pixels, not widget units: a canvas of 640 x 400 at a ratio of 1.5 gives 960 x 600. Before
// the layout has given the canvas a size, the pane's own size counts, then a fixed one.
QSize DirPreviewPane::targetPixelSize() const
{
    QSize base = canvas->size();
    if (base.isEmpty())
        base = size();
    if (base.isEmpty())
        base = QSize(1920, 1920);
    const double r = devicePixelRatioF();
    return {int(std::lround(base.width() * r)), int(std::lround(base.height() * r))};
}

bool DirPreviewPane::accepts(quint64 req, const CancelFlag& flag) const
{
    // Both tests matter. A shell timeout sets the flag but keeps the request number, so the number
    // alone would let the late thumbnail replace the icon.
    if (flag->load() || req != request) {
        ++g_dropped;
        return false;
    }
    return true;
}

// Returns whether the pane took the path on, not whether a preview came out of it; that is known
// only later. When a path that is not empty is refused, the former request is already cancelled,
// but its page stays on screen.
bool DirPreviewPane::showPath(const QString& p)
{
    if (p.isEmpty())
        return false;
    if (!rich) {
        newRequest();
        QString kind;
        if (!isPreviewable(p, kind))
            return false;
        if (kind == QLatin1String("Image")) {
            // The file's icon until the picture is decoded on a task thread; a picture that can't be read is
            // reported through sigPreviewFailed.
            showIconPage(p);
            loadPlainPicture(p, request, cancel);
            return true;
        }
        if (kind == QLatin1String("Text")) {
            showIconPage(p);
            showText(p, request);
            return true;
        }
        return false;
    }
    newRequest();
    resetReloadState();
    const QFileInfo info(p);
    if (!info.exists())
        return false;
    if (ViewerSelector::isCloudFileBlocked(info)) {
        // Never open a placeholder: the generic icon of its type.
        showIconPage(p, false, QStringLiteral("dummy.") + info.suffix());
        return true;
    }
    if (info.isDir()) {
        showIconPage(p);
        return true;
    }
    const QStringList candidates = candidateTypes(info.suffix().toLower());
    if (offersType(candidates, QStringLiteral("Image"))) {
        // Set before the load starts: if the thread cannot be started, the fallback runs inside
        // the call and clears it again. Set afterwards, it would leave an icon page marked for
        // reloading.
        reloadablePath = p;
        loadPictureLadder(p, request, cancel);
    } else if (offersType(candidates, QStringLiteral("Text"))) {
        showText(p, request);
    } else if (offersType(candidates, QStringLiteral("PDF"))) {
        reloadablePath = p;
        loadPdfCover(p, request, cancel);
    } else {
        loadShellOrIconFallback(p, request, cancel);
    }
    return true;
}

void DirPreviewPane::showIcon(const QString& p)
{
    startIconRequest(p, false);
}

void DirPreviewPane::startIconRequest(const QString& p, bool trim)
{
    newRequest();
    showIconPage(p, trim);
}

// One folder and three files give "1 folder  ·  3 files" before translation. A zero is written out
// when the other count is not zero, and the digits follow the system locale.
QString DirPreviewPane::folderSummaryText(int folders, int files)
{
    if (folders <= 0 && files <= 0)
        return trDirViewer("Empty folder");
    const QLocale locale = QLocale::system();
    const QString folderPart =
        folders == 1 ? trDirViewer("1 folder") : trDirViewer("%1 folders").arg(locale.toString(folders));
    const QString filePart = files == 1 ? trDirViewer("1 file") : trDirViewer("%1 files").arg(locale.toString(files));
    return folderPart + QStringLiteral("  \u00B7  ") + filePart;
}

void DirPreviewPane::showFolderSummary(const QString& p, int folders, int files)
{
    startIconRequest(p, true);
    canvas->setCaption(folderSummaryText(folders, files));
}

void DirPreviewPane::loadPictureLadder(const QString& p, quint64 req, const CancelFlag& flag)
{
    // Settings and target size are read here, before the task starts, so the thread works on its
    // own copies.
    const int limit = SettingsHelper::instance()->getIni("Image/max_read_size", kDefaultReadLimit).toInt();
    const QStringList rawExtra =
        SettingsHelper::instance()->getIni("Image/raw_extra_support", QStringList()).toStringList();
    const QSize target = targetPixelSize();
    QPointer<DirPreviewPane> self(this);
    const bool started = startTask([self, p, req, flag, limit, rawExtra, target] {
        // When the user moves on quickly, a request may be cancelled before its thread gets to
        // run; the file is then not opened at all.
        const QImage img = flag->load() ? QImage() : quickPicture(p, target, limit, rawExtra, *flag);
        sendBack(flag, [self, p, req, flag, target, img] {
            if (!self || !self->accepts(req, flag))
                return;
            // No picture: the same request goes on with the shell thumbnail, under the same number
            // and flag, so a newer request still cancels it.
            if (img.isNull())
                self->loadShellOrIconFallback(p, req, flag);
            else
                self->applyPictureResult(p, img, target);
        });
    });
    if (!started)
        loadShellOrIconFallback(p, req, flag);
}

void DirPreviewPane::loadPlainPicture(const QString& p, quint64 req, const CancelFlag& flag)
{
    const QSize target = targetPixelSize();
    QPointer<DirPreviewPane> self(this);
    // Serves both a decoded picture and a failed start, so each failure ends in the same signal.
    const auto finish = [self, p, req, flag](const QImage& img) {
        if (!self || !self->accepts(req, flag))
            return;
        if (img.isNull()) {
            // The receiver may replace the page or delete the pane: nothing of it is touched afterwards.
            emit self->sigPreviewFailed(p);
            return;
        }
        self->showImagePage(Page::Picture, p, img);
    };
    const bool started = startTask([p, flag, target, finish] {
        const QImage img = flag->load() ? QImage() : quickPicture(p, target, kDefaultReadLimit, {}, *flag);
        sendBack(flag, [finish, img] { finish(img); });
    });
    if (!started)
        QMetaObject::invokeMethod(
            this, [finish] { finish(QImage()); }, Qt::QueuedConnection);
}

void DirPreviewPane::applyPictureResult(const QString& p, const QImage& img, const QSize& target)
{
    loadedSize = target;
    // Smaller than asked in both directions: the picture's own size, no larger version to fetch on growth.
    naturalSize = img.width() < target.width() && img.height() < target.height();
    showImagePage(Page::Picture, p, img);
}

void DirPreviewPane::loadPdfCover(const QString& p, quint64 req, const CancelFlag& flag)
{
    QPointer<DirPreviewPane> self(this);
    const glim_dirs::PreviewDecoders* decoders = glim_dirs::loadedPreviewDecoders();
    if (!decoders) {
        // The PDF engine is loaded on a task thread first; the remembered page is read here once it is in.
        const bool started = startTask([self, p, req, flag] {
            const bool loaded = glim_dirs::previewDecoders() != nullptr;
            sendBack(flag, [self, p, req, flag, loaded] {
                if (!self || !self->accepts(req, flag))
                    return;
                // The second call finds the decoders loaded and goes straight to the rendering
                // below. The target is measured there, so a resize during the loading is taken
                // into account.
                if (loaded)
                    self->loadPdfCover(p, req, flag);
                else
                    self->loadShellOrIconFallback(p, req, flag);
            });
        });
        if (!started)
            loadShellOrIconFallback(p, req, flag);
        return;
    }
    const QSize target = targetPixelSize();
    const int pageIndex = decoders->pdfSelectedPage(p);
    const bool started = startTask([self, p, req, flag, target, pageIndex, decoders] {
        const QImage img = decoders->pdfPage(p, target, pageIndex, *flag);
        sendBack(flag, [self, p, req, flag, target, img] {
            if (self && self->accepts(req, flag))
                self->applyPdfResult(p, img, target, req, flag);
        });
    });
    if (!started)
        loadShellOrIconFallback(p, req, flag);
}

void DirPreviewPane::applyPdfResult(const QString& p, const QImage& img, const QSize& target, quint64 req,
                                    const CancelFlag& flag)
{
    if (img.isNull()) {
        loadShellOrIconFallback(p, req, flag);
        return;
    }
    loadedSize = target;
    naturalSize = false; // a page can always be rendered larger
    showImagePage(Page::Picture, p, img);
}

void DirPreviewPane::loadShellOrIconFallback(const QString& p, quint64 req, const CancelFlag& flag)
{
    // A thumbnail or an icon is not fetched again on growth, so the picture's reload data must go
    // before either is shown.
    resetReloadState();
    if (!SettingsHelper::instance()->getIni("SystemViewer/thumbnail_fallback", true).toBool()) {
        showIconPage(p);
        return;
    }
    std::shared_ptr<syshandler_thumb::ThumbSlot> slot = syshandler_thumb::tryAcquireSlot();
    // No free slot means the icon at once; the request does not wait in line for one.
    if (!slot) {
        showIconPage(p);
        return;
    }
    shellSlot = slot;
    if (!shellTimer) {
        shellTimer = new QTimer(this);
        shellTimer->setSingleShot(true);
    } else {
        shellTimer->stop();
        // The old connection carries the path and number of an earlier fetch. Left in place, it
        // would run on each later timeout as well.
        shellTimer->disconnect();
    }
    connect(shellTimer, &QTimer::timeout, this, [this, p, req, flag] { onShellTimeout(p, req, flag); });
    shellTimer->start(shellTimeoutMs);
    QPointer<DirPreviewPane> self(this);
    // The task holds its own reference to the slot, so stopShellFetch can drop the pane's while
    // the shell call is still running.
    const bool started = startTask([self, p, req, flag, slot]() mutable {
        QImage img;
        if (!flag->load())
            img = syshandler_thumb::fetchShellThumbnail(p, flag.get(), 1024);
        // The call has returned: the slot is free for the next fetch.
        slot->release();
        slot.reset();
        sendBack(flag, [self, p, req, flag, img] {
            if (self && self->accepts(req, flag))
                self->applyShellResult(p, img);
        });
    });
    if (!started) {
        // No task will run to give the slot back, so it is released here. The timer is stopped
        // too, or it would later handle a timeout for a fetch that never began.
        slot->release();
        stopShellFetch();
        showIconPage(p);
    }
}

void DirPreviewPane::applyShellResult(const QString& p, const QImage& img)
{
    stopShellFetch();
    if (img.isNull())
        showIconPage(p);
    else
        showImagePage(Page::Thumbnail, p, img);
}

void DirPreviewPane::onShellTimeout(const QString& p, quint64 req, const CancelFlag& flag)
{
    // A timeout of an earlier request must not put its icon over the page of the current one.
    if (req != request)
        return;
    // The shell call may still be running; with the flag set its result is thrown away, and the
    // icon stays for the rest of this request.
    flag->store(true, std::memory_order_relaxed);
    stopShellFetch();
    showIconPage(p);
}

void DirPreviewPane::showIconPage(const QString& p, bool trim, const QString& iconSource)
{
    resetReloadState();
    QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(iconSource.isEmpty() ? p : iconSource));
    // The size to ask for is at least 256 x 256, and a larger one wins by area: with 16, 48 and
    // 512 on offer it is 512. The products are taken in 64 bits so that they cannot overflow.
    QSize best(256, 256);
    for (const QSize& s : icon.availableSizes(QIcon::Normal, QIcon::Off)) {
        if (qint64(s.width()) * s.height() > qint64(best.width()) * best.height())
            best = s;
    }
    const QImage img = icon.pixmap(best, QIcon::Normal, QIcon::Off).toImage();
    path = p;
    page = Page::Icon;
    canvas->setImage(trim ? trimTransparentMargins(img) : img, PreviewCanvasWgt::Icon);
    stack->setCurrentWidget(canvas);
}

// Leaves the reload state alone: a decoded picture has set its loaded size just before, and a
// thumbnail comes after the state was cleared.
void DirPreviewPane::showImagePage(Page pg, const QString& p, const QImage& img)
{
    path = p;
    page = pg;
    canvas->setImage(img, PreviewCanvasWgt::Fit);
    stack->setCurrentWidget(canvas);
}

void DirPreviewPane::onCanvasResized()
{
    if (!rich || reloadablePath.isEmpty())
        return;
    if (!resizeTimer) {
        resizeTimer = new QTimer(this);
        resizeTimer->setSingleShot(true);
        connect(resizeTimer, &QTimer::timeout, this, &DirPreviewPane::reloadIfLarger);
    }
    // Only the last of a burst of resizes counts.
    resizeTimer->start(kReloadPauseMs);
}

void DirPreviewPane::reloadIfLarger()
{
    if (!rich || reloadablePath.isEmpty())
        return;
    ++reloadCheckCount;
    const QSize target = targetPixelSize();
    if (target.isEmpty())
        return;
    // Growth in one direction is enough. With 800 x 600 loaded, a target of 900 x 500 reloads,
    // while 700 x 600 just has the present image scaled.
    if (target.width() <= loadedSize.width() && target.height() <= loadedSize.height())
        return;
    if (naturalSize)
        return;
    // The file may have become a cloud placeholder since it was loaded. The picture on screen
    // stays, and clearing the state ends further checks for it.
    if (ViewerSelector::isCloudFileBlocked(QFileInfo(reloadablePath))) {
        resetReloadState();
        return;
    }
    // A complete new request; the current image stays until its result arrives.
    const QString again = reloadablePath;
    // Needs the copy: showPath takes its argument by reference and clears reloadablePath before it
    // has finished with the path.
    showPath(again);
}

void DirPreviewPane::ensureTextView()
{
    if (textView)
        return;
    textView = new SimpleView(this);
    const bool dark = (QCoreApplication::instance() ? app_theme::currentTheme() : theme) == 1;
    textView->setCommonProperties(false, dark, ratio, kTextFontPixels, kTextLineLimit, false, 1.0);
    connect(textView, &SimpleView::sigReady2Show, this, &DirPreviewPane::onTextReady);
    stack->addWidget(textView);
    // The canvas stays in front until onTextReady has something to show, so an empty text page is
    // never seen.
    stack->setCurrentWidget(canvas);
}

// While a parse is running only the wish is recorded. If A is being parsed when B and then C are
// asked for, C starts once A is done and B is never read.
void DirPreviewPane::showText(const QString& p, quint64 req)
{
    ensureTextView();
    wantedTextPath = p;
    textRequest = req;
    if (!parsing)
        startTextParse(p);
}

void DirPreviewPane::startTextParse(const QString& p)
{
    parsingPath = p;
    // Path and flag are in place before the call, so onTextReady finds them right even if the
    // signal comes from within startParsing.
    parsing = true;
    textView->startParsing(p);
}

void DirPreviewPane::onTextReady(bool ready)
{
    // Cleared before any return: if a stale result left it set, showText would wait for ever and
    // start no further parse.
    parsing = false;
    // The pane has since turned to something that is not text, so the finished parse must not
    // bring the text page forward.
    if (request != textRequest)
        return;
    // Another text was asked for during the parse; its request is the current one, so it is parsed
    // now and this result is skipped.
    if (wantedTextPath != parsingPath) {
        startTextParse(wantedTextPath);
        return;
    }
    if (ready) {
        path = parsingPath;
        page = Page::Text;
        stack->setCurrentWidget(textView);
        return;
    }
    // The request is still the current one here, so its number and flag can be passed on to the
    // fallback.
    if (rich)
        loadShellOrIconFallback(parsingPath, request, cancel);
    else
        showIconPage(parsingPath);
}

void DirPreviewPane::updateDPR(double dpr)
{
    ratio = dpr;
    if (textView)
        textView->setDPR(dpr);
    canvas->update();
    // The canvas may keep its size while the pixel ratio rises, and the target in device pixels
    // grows all the same; this starts the same delayed check as a resize.
    onCanvasResized();
}

void DirPreviewPane::updateTheme(int newTheme)
{
    theme = newTheme;
    if (textView)
        textView->setTheme(newTheme == 1 ? 1 : 0);
    canvas->update();
}
