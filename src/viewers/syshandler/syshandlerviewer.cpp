/*
 * Shows a file through its shell preview handler, hosted in a native child widget, or else as a
 * shell thumbnail. loadImpl picks the way: suffixes known only for thumbnails go straight to
 * startShellThumbnail, others get a handler that receives a site, a window and a start, and
 * failureCleanup leads failures after its creation back to the thumbnail. A worker thread fetches
 * the thumbnail under a slot and a shared cancel flag, and a queued call brings it back.
 * VCT_StateChange reports 0 while fetching, 1 when shown and 2 on failure.
 */
#include "viewers/syshandler/syshandlerviewer.h"

#include "viewers/syshandler/previewhandlerframesite.h"
#include "viewers/syshandler/shellextscan.h"
#include "viewers/syshandler/syshandlerlog.h"
#include "viewers/syshandler/syshandlerthumb.h"

#include "framework/extensionrules.h"
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "utilities/utilitiesprj.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <functional>

namespace com = glim::platform::com;

namespace {

constexpr int kThumbEdge = 1024;
constexpr int kThumbTimeoutMs = 5000;
constexpr int kResizeCoalesceMs = 16;
// Counts workers and not slots: after a timeout the slot is given back while its worker may still
// be running.
std::atomic<int> g_workers{0};

QString resultText(com::HRESULT hr)
{
    // The failure code 0x80004005 reads "HRESULT: 0X80004005"; toUpper applies to the whole text,
    // prefix included.
    return QStringLiteral("HRESULT: 0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0')).toUpper();
}

QString signedHex(com::HRESULT hr)
{
    // Widened before the negation, because the smallest 32-bit value has no positive counterpart.
    // 0x80004005 is printed as "-7fffbffb".
    return hr < 0 ? QStringLiteral("-") + QString::number(-qint64(hr), 16) : QString::number(hr, 16);
}

// Posts the hide request to the viewer's thread; dropped there when the viewer is gone.
std::function<void()> makeCloseCallback(SysHandlerViewer* viewer)
{
    // The callback may run on a handler's thread, so the outer function only copies the guard. The
    // post goes to qApp, which needs no live viewer, and the guard is tested in the inner function
    // on the application's thread, where the viewer can't vanish between the test and the emit.
    QPointer<SysHandlerViewer> guard(viewer);
    return [guard] {
        if (!qApp)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [guard] {
                if (guard)
                    emit guard->sigCommand(VCT_HideWindow, QVariant());
            },
            Qt::QueuedConnection);
    };
}

int roundHalfAway(double v)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(std::lround(v));
}

} // namespace

// The native child that the handler draws into; Esc and Ctrl+W arriving as accelerator commands hide the preview.
class PreviewHostWgt : public QWidget {
public:
    PreviewHostWgt(std::function<void()> close, QWidget* parent) : QWidget(parent), m_close(std::move(close)) {}
    ~PreviewHostWgt() override = default;

    // WM_COMMAND from a menu (high word 0) or an accelerator (1) with the identifier 1 or 2.
    static bool isCloseCommand(quint32 message, quint64 wParam)
    {
        // The identifiers match the Esc and Ctrl+W entries of PreviewHandlerFrameSite's table:
        // wParam 0x00010002 has high word 1 and low word 2 and closes. The Space entry, 3, is left
        // out, as that key closes on its release in TranslateAccelerator.
        const quint32 high = quint32(wParam >> 16) & 0xFFFF;
        const quint32 low = quint32(wParam) & 0xFFFF;
        return message == com::WM_COMMAND && (high == 0 || high == 1) && (low == 1 || low == 2);
    }

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override
    {
        // Handlers hand their commands to the host window as the shell's message records.
        if (eventType == "glim_com_msg" && message) {
            const auto* msg = static_cast<const com::Msg*>(message);
            if (isCloseCommand(msg->message, msg->wParam)) {
                if (m_close)
                    m_close();
                if (result)
                    *result = 0;
                return true;
            }
        }
        return QWidget::nativeEvent(eventType, message, result);
    }

private:
    std::function<void()> m_close;
};

// Paints the fetched thumbnail centred on the theme's background, scaled down only.
class ThumbCanvasWgt : public QWidget {
public:
    ThumbCanvasWgt(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image) {}
    ~ThumbCanvasWgt() override = default;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), app_theme::getColor(2));
        if (m_image.isNull())
            return;
        const QRect target = syshandler_thumb::fitRectCentered(m_image.size(), rect());
        // An image that fits is drawn without scaling or smoothing, so its pixels stay as fetched.
        if (target.size() == m_image.size()) {
            p.drawImage(target.topLeft(), m_image);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, m_image);
        }
    }

private:
    QImage m_image;
};

QSize viewerContextSizeMin(const ViewerContext& context)
{
    // Without the property the result is an invalid size of -1 × -1, which callers must bring up
    // to a usable one.
    return context.property(QStringLiteral("size_min_viewer"), QVariant()).toSize();
}

int syshandler_thumb::fetchWorkersRunning()
{
    return g_workers.load();
}

void deliverThumbnail(QPointer<SysHandlerViewer> viewer, std::shared_ptr<std::atomic_bool> cancel, const QImage& image)
{
    // Tested again on arrival, since a timeout or teardown may have set the flag after the worker
    // posted the image.
    if (viewer && !cancel->load())
        viewer->onThumbFetched(image);
}

// ---- discovery -----------------------------------------------------------------------------------------------------

QStringList SysHandlerViewer::getAllExt()
{
    QElapsedTimer timer;
    timer.start();
    // Has to run before thumbnailOnly is read below, as the same scan fills both tables.
    const glim_syshandler::HandlerMap& map = glim_syshandler::scanShellExtensions();
    QStringList result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result += it.value();
    if (SettingsHelper::instance()->getIni(QStringLiteral("SystemViewer/thumbnail_fallback"), true).toBool())
        result += glim_syshandler::shellExtensionTables().thumbnailOnly;
    result.removeDuplicates();
    result.sort(Qt::CaseInsensitive);
    handleUserExcludeExt(QStringLiteral("SystemViewer/exclude"), result);
    qCDebug(lcSysHandler) << "[sys.handler]"
                          << "getAllExt" << timer.elapsed() << "ms";
    return result;
}

void SysHandlerViewer::clearExtCache()
{
    // A pending walk goes first; otherwise the next scan would fill the emptied tables with what
    // the registry held before the clearing. The empty cache value then makes that scan walk
    // again.
    glim_syshandler::dropPrefetchedShellExtensions();
    glim_syshandler::shellExtensionTables() = glim_syshandler::ShellExtensionTables();
    SettingsHelper::instance()->setIni(QStringLiteral("SystemViewer/ext_cache"), QByteArray());
}

// Expects the suffix in lower case without its dot, as the tables hold it. Keys are visited in
// ascending order and the first one listing the suffix wins. The answer can be kBuiltInKey, which
// is no class id, or empty for an unknown suffix.
QString SysHandlerViewer::handlerClsidForExt(const QString& suffix)
{
    const glim_syshandler::HandlerMap& map = glim_syshandler::scanShellExtensions();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().contains(suffix, Qt::CaseSensitive))
            return it.key();
    }
    return {};
}

QStringList SysHandlerViewer::thumbnailOnlyExts()
{
    // Called for its effect: it fills the tables on first use.
    glim_syshandler::scanShellExtensions();
    return glim_syshandler::shellExtensionTables().thumbnailOnly;
}

// ---- the viewer ----------------------------------------------------------------------------------------------------

SysHandlerViewer::SysHandlerViewer(QWidget* parent) : ViewerBase(parent)
{
    qCDebug(lcSysHandler) << "[sys.handler]" << this;
}

SysHandlerViewer::~SysHandlerViewer()
{
    qCDebug(lcSysHandler) << "[sys.handler]"
                          << "~" << this;
    // The host may be destroyed after this body has run, and its destroyed signal must not call
    // teardown on a viewer that is half gone.
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    // The handler has to be released while COM is still initialised on this thread, so this comes
    // before CoUninitialize.
    teardown();
    if (m_comInitialised) {
        com::CoUninitialize();
        m_comInitialised = false;
    }
}

QString SysHandlerViewer::getViewerName()
{
    return QStringLiteral("Plugin_System");
}

QSize SysHandlerViewer::getPreferredSize()
{
    const double dpr = context() ? context()->devicePixelRatio() : 1.0;
    // Without a thumbnail the size is 800 × 600 scaled by the ratio, so 1200 × 900 at 1.5. With
    // one, only the margin is scaled: an image of 1024 × 768 at 1.5 gets 9 on each side and asks
    // for 1042 × 786, or more if the context's minimum is larger.
    if (m_thumbnail.isNull())
        return QSize(roundHalfAway(800 * dpr), roundHalfAway(600 * dpr));
    const QSize minimum = context() ? viewerContextSizeMin(*context()) : QSize();
    return syshandler_thumb::paddedSize(m_thumbnail.size(), roundHalfAway(6 * dpr), minimum);
}

void SysHandlerViewer::appendProperties() {}

void SysHandlerViewer::onCopyTriggered() {}

void SysHandlerViewer::updateDPR(double ratio)
{
    qCDebug(lcSysHandler) << "updateDPR" << ratio;
    if (m_content) {
        // The cast truncates: a ratio of 1.25 gives 7.5 and so a margin of 7.
        const int m = int(6 * ratio);
        m_content->setContentsMargins(m, m, m, m);
    }
    if (m_canvas)
        m_canvas->update();
}

void SysHandlerViewer::updateTheme(int theme)
{
    ViewerBase::updateTheme(theme);
    if (m_canvas)
        m_canvas->update();
}

void SysHandlerViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    if (controlBar)
        controlBar->addStretch(0);
    // Set before updateDPR, which writes the margins into this layout.
    m_content = content;
    ViewerContext* ctx = context();
    updateTheme(ctx ? ctx->theme() : 0);
    updateDPR(ctx ? ctx->devicePixelRatio() : 1.0);
    const QString path = ctx ? ctx->path() : QString();

    // Stands before anything that opens the file, because reading a cloud placeholder makes the
    // system download it.
    if (!SettingsHelper::instance()->getIni(QStringLiteral("Others/load_cloud_files"), false).toBool() &&
        isCloudPlaceholderFile(path)) {
        GLIM_ERROR(lcSysHandler) << "Cloud file loading disabled, refusing to recall.";
        emit sigCommand(VCT_StateChange, 2);
        return;
    }

    const QString suffix = QFileInfo(path).suffix().toLower();
    // handlerClsidForExt runs first and thereby fills the tables that the second test reads. A
    // suffix in neither table goes on to the handler path, where the shell is asked for an
    // association.
    if (handlerClsidForExt(suffix).isEmpty() &&
        glim_syshandler::shellExtensionTables().thumbnailOnly.contains(suffix, Qt::CaseSensitive)) {
        startShellThumbnail();
        return;
    }

    const com::HRESULT init = com::CoInitializeEx(com::COINIT_APARTMENTTHREADED);
    // S_FALSE means COM was already initialised on this thread in the same mode.
    // RPC_E_CHANGED_MODE means it runs in another mode, which is accepted as well.
    if (init != com::S_OK && init != com::S_FALSE && init != com::RPC_E_CHANGED_MODE) {
        GLIM_ERROR(lcSysHandler) << "CoInitializeEx failed:" << signedHex(init);
        emit sigCommand(VCT_StateChange, 2);
        return;
    }
    qCDebug(lcSysHandler) << "[sys.handler]"
                          << "Current apartment model:" << (QThread::currentThread()->loopLevel() > 0 ? "STA" : "MTA");
    // S_OK and S_FALSE must each be balanced by one CoUninitialize, which the destructor calls; a
    // refused change of mode must not be.
    m_comInitialised = init != com::RPC_E_CHANGED_MODE;

    m_handler = createPreviewHandlerForFile(path);
    if (!m_handler) {
        GLIM_ERROR(lcSysHandler) << "No preview handler, falling back to shell thumbnail.";
        startShellThumbnail();
        return;
    }

    auto* host = new PreviewHostWgt(makeCloseCallback(this), this);
    m_host = host;
    // expandedTo lifts the invalid -1 × -1 of a missing property to 0 × 0.
    if (ctx)
        host->setMinimumSize(viewerContextSizeMin(*ctx).expandedTo(QSize(0, 0)));
    // Must be set before WA_NativeWindow, or making this child native would turn its ancestors
    // into native windows as well.
    host->setAttribute(Qt::WA_DontCreateNativeAncestors);
    host->setAttribute(Qt::WA_NativeWindow);
    if (m_content)
        m_content->addWidget(host, 0);
    // If the host is deleted from elsewhere, the handler loses the window it draws in, so it is
    // unloaded at once. The destructor and failureCleanup cut this connection before they do their
    // own work.
    connect(host, &QObject::destroyed, this, [this] {
        qCDebug(lcSysHandler) << "[sys.handler]"
                              << "container destroyed";
        teardown();
    });

    const com::NativeWindow hostWindow = com::NativeWindow(host->winId());
    if (hostWindow == 0) {
        GLIM_ERROR(lcSysHandler) << "Failed to get native window handle.";
        failureCleanup();
        return;
    }

    // Plain Space closes only when the setting is on and no modifier is configured; with one,
    // Space alone isn't the trigger.
    const bool closeOnTrigger =
        SettingsHelper::instance()->getIni(QStringLiteral("use_trigger_key_close"), true).toBool() &&
        isTriggerKeyPlain();
    // The member owns the reference that the site starts with; releasePreviewHandler gives it
    // back.
    m_frameSite = new PreviewHandlerFrameSite(makeCloseCallback(this), hostWindow, closeOnTrigger);

    com::IObjectWithSite* withSite = nullptr;
    // A handler without IObjectWithSite, or one that refuses the site, is only logged: the preview
    // goes on without it.
    if (!com::succeeded(m_handler->QueryInterface(com::IID_IObjectWithSite, reinterpret_cast<void**>(&withSite))) ||
        !withSite) {
        GLIM_ERROR(lcSysHandler) << "Preview handler exposes no IObjectWithSite.";
    } else {
        const com::HRESULT hr = withSite->SetSite(static_cast<com::IPreviewHandlerFrame*>(m_frameSite));
        if (!com::succeeded(hr))
            GLIM_ERROR(lcSysHandler) << "SetSite failed:" << resultText(hr);
        withSite->Release();
    }

    com::IPreviewHandlerVisuals* visuals = nullptr;
    if (com::succeeded(
            m_handler->QueryInterface(com::IID_IPreviewHandlerVisuals, reinterpret_cast<void**>(&visuals))) &&
        visuals) {
        // Fixed black text on white, whatever the theme; a handler without this interface keeps
        // its own colours.
        visuals->SetBackgroundColor(0x00FFFFFF);
        visuals->SetTextColor(0);
        visuals->Release();
    }

    const QRect client = hostClientRect();
    // The calls above run the handler's code, during which the host may have been destroyed.
    // teardown would then have cleared m_handler too, so this test also protects the calls below.
    if (!m_host) {
        GLIM_ERROR(lcSysHandler) << "GetClientRect failed.";
        failureCleanup();
        return;
    }
    // The handler must know its window and rectangle before DoPreview, which renders into them.
    com::HRESULT hr = m_handler->SetWindow(hostWindow, client);
    if (!com::succeeded(hr)) {
        GLIM_ERROR(lcSysHandler) << "SetWindow failed:" << resultText(hr);
        failureCleanup();
        return;
    }
    hr = m_handler->DoPreview();
    if (!com::succeeded(hr)) {
        GLIM_ERROR(lcSysHandler) << "DoPreview failed:" << resultText(hr);
        failureCleanup();
        return;
    }

    // Created only once the preview runs, so resizeEvent, which tests this pointer, sends no
    // rectangle to a handler that hasn't started.
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    connect(m_resizeTimer, &QTimer::timeout, this, [this, hostWindow] { updateHandlerRect(hostWindow); });
    qCDebug(lcSysHandler) << "[sys.handler]"
                          << "Preview started successfully.";
    emit sigCommand(VCT_StateChange, 1);
}

QRect SysHandlerViewer::hostClientRect() const
{
    if (!m_host)
        return {};
    // Qt sizes are logical while the handler works in device pixels: a host of 800 × 600 at 1.5
    // gives 1200 × 900.
    const qreal dpr = m_host->devicePixelRatioF();
    return QRect(0, 0, qRound(m_host->width() * dpr), qRound(m_host->height() * dpr));
}

void SysHandlerViewer::failureCleanup()
{
    // The handler goes before the window it was given. The signal is cut before the delete, as it
    // would run teardown in the middle of this cleanup; m_host reads as null afterwards.
    releasePreviewHandler();
    if (m_host) {
        disconnect(m_host, nullptr, this, nullptr);
        delete m_host.data();
    }
    startShellThumbnail();
}

// Returns a handler already initialised with the file and carrying one reference that the caller
// must release, or null. The class id comes from the scanned tables or else from the shell's
// association, and the file is then offered as an item, a path and a stream in that order.
com::IPreviewHandler* SysHandlerViewer::createPreviewHandlerForFile(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    const QString name = QFileInfo(native).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "Report.ABC" the extension is ".ABC", kept as written for the association query, while
    // the table key is "abc". A name without a dot leaves both empty.
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    QString key = extension.toLower();
    if (key.startsWith(QLatin1Char('.')))
        key.remove(0, 1);

    // The marker stands for asking the shell, so suffixes with the built-in preview and suffixes
    // missing from the tables take the same way.
    QString candidate = QLatin1String(glim_syshandler::kBuiltInKey);
    const QString scanned = handlerClsidForExt(key);
    if (!scanned.isEmpty())
        candidate = scanned;
    QUuid clsid;
    // The marker is tested first, so it is never parsed as a class id. Parsing also fills clsid,
    // which is used directly when it succeeds; an unreadable id leads to the association query
    // too.
    if (candidate == QLatin1String(glim_syshandler::kBuiltInKey) ||
        !com::succeeded(com::CLSIDFromString(candidate, &clsid))) {
        const QString iid = com::StringFromIID(com::IID_IPreviewHandler);
        if (iid.isEmpty()) {
            GLIM_ERROR(lcSysHandler) << "Failed to get IID string.";
            return nullptr;
        }
        QString answer;
        if (!com::succeeded(com::AssocQueryShellExtension(extension, iid, &answer))) {
            GLIM_ERROR(lcSysHandler) << "No preview handler association found.";
            return nullptr;
        }
        if (!com::succeeded(com::CLSIDFromString(answer, &clsid))) {
            GLIM_ERROR(lcSysHandler) << "Failed to get CLSID from string.";
            return nullptr;
        }
    }

    com::IPreviewHandler* handler = nullptr;
    if (!com::succeeded(com::CoCreateInstance(clsid, com::IID_IPreviewHandler, reinterpret_cast<void**>(&handler))) ||
        !handler)
        return nullptr;

    // Each further interface is tried only while this is false, so a handler that offers one but
    // fails in its Initialize still gets the next chance.
    bool initialised = false;
    com::IInitializeWithItem* withItem = nullptr;
    if (com::succeeded(handler->QueryInterface(com::IID_IInitializeWithItem, reinterpret_cast<void**>(&withItem))) &&
        withItem) {
        // A shell item exists only for a path that exists.
        if (QFileInfo::exists(native))
            initialised = com::succeeded(withItem->Initialize(com::ShellItem{native}, com::STGM_READ));
        withItem->Release();
    }
    com::IInitializeWithFile* withFile = nullptr;
    if (!initialised &&
        com::succeeded(handler->QueryInterface(com::IID_IInitializeWithFile, reinterpret_cast<void**>(&withFile))) &&
        withFile) {
        initialised = com::succeeded(withFile->Initialize(native, com::STGM_READ));
        withFile->Release();
    }
    com::IInitializeWithStream* withStream = nullptr;
    if (!initialised &&
        com::succeeded(
            handler->QueryInterface(com::IID_IInitializeWithStream, reinterpret_cast<void**>(&withStream))) &&
        withStream) {
        // The handler keeps reading from the stream while it previews: it takes the stream over when it accepts it.
        auto* stream = new QFile(native);
        if (stream->open(QIODevice::ReadOnly))
            initialised = com::succeeded(withStream->Initialize(stream, com::STGM_READ));
        // A file that couldn't be opened or was refused still belongs to this function.
        if (!initialised)
            delete stream;
        withStream->Release();
    }
    if (!initialised) {
        GLIM_ERROR(lcSysHandler) << "Failed to initialize preview handler (Item, File, and Stream all failed).";
        handler->Release();
        return nullptr;
    }
    return handler;
}

void SysHandlerViewer::releasePreviewHandler()
{
    if (m_handler) {
        // Taking the site away makes the handler drop its reference to it. Both members are set to
        // null on the way, so a second call does nothing.
        com::IObjectWithSite* withSite = nullptr;
        if (com::succeeded(m_handler->QueryInterface(com::IID_IObjectWithSite, reinterpret_cast<void**>(&withSite))) &&
            withSite) {
            withSite->SetSite(nullptr);
            withSite->Release();
        }
        m_handler->Release();
        m_handler = nullptr;
    }
    if (m_frameSite) {
        // Detached before the release because the handler may still hold a reference: a site that
        // lives on can then neither close the preview nor return the old window.
        m_frameSite->detach();
        m_frameSite->Release();
        m_frameSite = nullptr;
    }
}

void SysHandlerViewer::teardown()
{
    // Set first, so that an image already queued for delivery is dropped. The whole sequence may
    // run twice, once for the destroyed host and once in the destructor, since each step tests or
    // clears its pointer.
    if (m_cancel)
        m_cancel->store(true);
    endThumbFetch();
    if (m_resizeTimer) {
        m_resizeTimer->stop();
        m_resizeTimer = nullptr;
    }
    // The handler stops its preview before its site and its last reference held here are taken
    // away.
    if (m_handler)
        m_handler->Unload();
    releasePreviewHandler();
}

void SysHandlerViewer::updateHandlerRect(com::NativeWindow host)
{
    // Qt can recreate a native window under a new handle; a rectangle is sent only while the host
    // still has the handle that was given to SetWindow.
    if (!m_handler || !m_host || com::NativeWindow(m_host->winId()) != host)
        return;
    m_handler->SetRect(hostClientRect());
}

void SysHandlerViewer::resizeEvent(QResizeEvent* event)
{
    ViewerBase::resizeEvent(event);
    // Each resize restarts the single-shot timer, so events less than 16 ms apart lead to one
    // SetRect after the last of them.
    if (m_resizeTimer)
        m_resizeTimer->start(kResizeCoalesceMs);
}

// ---- thumbnail fallback --------------------------------------------------------------------------------------------

void SysHandlerViewer::startShellThumbnail()
{
    if (!SettingsHelper::instance()->getIni(QStringLiteral("SystemViewer/thumbnail_fallback"), true).toBool()) {
        emit sigCommand(VCT_StateChange, 2);
        return;
    }
    // A full set of slots counts as a failure at once; the fetch isn't queued for later.
    std::shared_ptr<syshandler_thumb::ThumbSlot> slot = syshandler_thumb::tryAcquireSlot();
    if (!slot) {
        GLIM_ERROR(lcSysHandler) << "Too many shell thumbnail fetches in flight.";
        emit sigCommand(VCT_StateChange, 2);
        return;
    }
    emit sigCommand(VCT_StateChange, 0);
    // Each fetch gets its own flag, so cancelling an earlier one can't stop this one. It is shared
    // because the worker may outlive the viewer.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_slot = slot;
    // The worker only carries this guard along and never tests or follows it; that happens in
    // deliverThumbnail on the application's thread.
    QPointer<SysHandlerViewer> guard(this);
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    const QString path = context() ? context()->path() : QString();
    // Raised before the thread starts, so the count can't miss a worker about to run; the branch
    // for a failed start takes it back.
    ++g_workers;
    QThread* thread = QThread::create([guard, cancel, slot, path] {
        QImage image;
        if (!cancel->load()) {
            // COM is initialised per thread, so the worker needs its own call, balanced below only
            // when it succeeded.
            const com::HRESULT hr = com::CoInitializeEx(com::COINIT_APARTMENTTHREADED);
            if (!com::succeeded(hr)) {
                GLIM_ERROR(lcSysHandler) << "Worker CoInitializeEx failed:" << QString::number(quint32(hr), 16);
            } else {
                image = syshandler_thumb::fetchShellThumbnail(path, cancel.get(), kThumbEdge);
                com::CoUninitialize();
            }
        }
        // A cancelled fetch posts nothing. A failed one posts its null image, which onThumbFetched
        // reports as state 2.
        if (!cancel->load() && qApp) {
            QMetaObject::invokeMethod(
                qApp, [guard, cancel, image] { deliverThumbnail(guard, cancel, image); }, Qt::QueuedConnection);
        }
        --g_workers;
    });
    thread->setObjectName(QStringLiteral("shell_thumbnail_fetch"));
    // The thread object deletes itself once finished, so the viewer never has to wait for a slow
    // fetch.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    // A quick worker may have finished already, which counts as started too. The object is still
    // there, as its deferred delete waits for this thread's event loop.
    if (thread->isRunning() || thread->isFinished()) {
        m_thumbTimeout = new QTimer(this);
        m_thumbTimeout->setSingleShot(true);
        connect(m_thumbTimeout, &QTimer::timeout, this, &SysHandlerViewer::onThumbTimeout);
        m_thumbTimeout->start(kThumbTimeoutMs);
    } else {
        // The worker's body never ran, so its own decrement is made up for here.
        --g_workers;
        GLIM_ERROR(lcSysHandler) << "Failed to start shell thumbnail worker.";
        thread->deleteLater();
        m_slot->release();
        m_slot.reset();
        emit sigCommand(VCT_StateChange, 2);
    }
}

void SysHandlerViewer::onThumbTimeout()
{
    // The flag keeps a late image from replacing the failure reported below. The slot is freed
    // without waiting for the worker, whose handle then finds it already released.
    if (m_cancel)
        m_cancel->store(true);
    if (m_slot)
        m_slot->release();
    GLIM_ERROR(lcSysHandler) << "Shell thumbnail fetch timed out.";
    emit sigCommand(VCT_StateChange, 2);
}

void SysHandlerViewer::endThumbFetch()
{
    if (m_slot) {
        m_slot->release();
        m_slot.reset();
    }
    // Cleared as well as stopped, so that teardown can call this again after a delivery.
    if (m_thumbTimeout) {
        m_thumbTimeout->stop();
        m_thumbTimeout->deleteLater();
        m_thumbTimeout = nullptr;
    }
}

void SysHandlerViewer::onThumbFetched(const QImage& image)
{
    // Comes first so that the timeout can't report a failure after the result has arrived.
    endThumbFetch();
    if (image.isNull()) {
        GLIM_ERROR(lcSysHandler) << "Shell thumbnail unavailable.";
        emit sigCommand(VCT_StateChange, 2);
        return;
    }
    // Stored before state 1 is sent, so that getPreferredSize answers with the image's size to
    // whoever asks on that signal.
    m_thumbnail = image;
    m_canvas = new ThumbCanvasWgt(image, this);
    if (m_content)
        m_content->addWidget(m_canvas, 0);
    emit sigCommand(VCT_StateChange, 1);
}
