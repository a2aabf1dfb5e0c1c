/*
 * Runs the top-level window around a MainWnd: it turns the MainWnd's signals and the native
 * window's events into showing, hiding, placing and resizing. Placement, size commands, the focus
 * key and path resolution are helpers that work on this object through a reference. In a load,
 * be4Load() picks the screen and ratio, placeEarly() may size the window ahead of time, and
 * afterLoaded() places it and lets the first frame out. hideWnd() takes all this back. init() must
 * come before showing or loading, which use the options and pages unchecked.
 */
#include "windows/mainwndshell.h"

#include "platform/core/messagewindow.h"

#include "framework/resolvers/pathrequest.h"
#include "framework/resolvers/pathresolverregistry.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/loadingwnd.h"
#include "utilities/errorlog.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/painthold.h"
#include "windows/shellplacement.h"
#include "windows/shellresolution.h"
#include "windows/shellsettings.h"
#include "windows/shellsizecommands.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

namespace {

using glim_shell::ini;
using glim_shell::settingsAreReadOnly;

} // namespace

void MainWndShell::setFocusShortcutFactory(FocusShortcutFactory factory)
{
    // The factory is shared by all shells, not kept per window.
    ShellFocusKey::setFactory(std::move(factory));
}

// The helpers are handed this object before init() has made the options and the pages.
MainWndShell::MainWndShell()
    : BorderlessBtm(QGuiApplication::applicationDisplayName(), glim_shell::staysOnTop()),
      m_placement(std::make_unique<ShellPlacement>(*this)), m_sizeCommands(std::make_unique<ShellSizeCommands>(*this)),
      m_focusKey(std::make_unique<ShellFocusKey>(*this)), m_resolution(std::make_unique<ShellResolution>(*this)),
      m_paintHold(new PaintHold(midWidget(), PaintHold::kMaxHoldMs, this))
{
    // A window shown for a load goes on the screen with its first frame.
    m_paintHold->setReleaseAction([this] { showPendingNativeWnd(); });
    qCDebug(lcWnd) << "[shell]" << this;
}

MainWndShell::~MainWndShell()
{
    qCDebug(lcWnd) << "[shell]"
                   << "~" << this << "enter";
    // Resolution is stopped before the pages go, so that no job is left to finish into a deleted
    // page.
    cancelResolveJob();
    m_resolve.pending = {};
    // Deleted here rather than left to the base class: the pages keep a raw pointer to m_options,
    // which as a member is gone by the time the base class deletes its children. The stack takes
    // the MainWnd and the loading page with it, so their pointers are only cleared below.
    delete m_pages;
    m_pages = nullptr;
    m_mainWnd = nullptr;
    m_loadingWnd = nullptr;
    m_messagePage = nullptr;
    m_messageLabel = nullptr;
    qCDebug(lcWnd) << "[shell]"
                   << "~" << this << "exit" << (m_options ? int(m_options->wndIndex()) : -1);
}

// ---- set-up --------------------------------------------------------------------------------------------------

void MainWndShell::init(quint16 index)
{
    // Senders of every kind reach the window; the message window admits only this user's processes.
    connect(this, &BorderlessBtm::sigWndStateChanged, this, &MainWndShell::onWndStateChanged);
    connect(this, &BorderlessBtm::sigWndDPRChanged, this, [this](double r, QRect) { updateDPR(r, false); });
    connect(midWidget(), &BorderlessMid::sigRequest2Hide, this, [this] { hideWnd(true); });
    connect(midWidget(), &BorderlessMid::sigDoubleClicked, this, &MainWndShell::onDoubleClicked);
    connect(midWidget(), &BorderlessMid::sigExtraBtnClicked, this, &MainWndShell::onExtraBtnClicked);

    // Made first, because the middle widget and the MainWnd are both given a raw pointer to it.
    m_options = std::make_unique<WndOptions>(nativeHandle(), index);
    midWidget()->setWndOptions(m_options.get());
    m_mainWnd = new MainWnd(m_options.get(), nullptr);
    m_mainWnd->init();
    // setExtensionState() may have been called before the MainWnd existed; it then only stored the
    // object, which is passed on here.
    m_mainWnd->setExtensionState(m_extensionState);

    connect(m_mainWnd, &MainWnd::sig2ExHideWnd, this, [this] { hideWnd(true); });
    connect(m_mainWnd, &MainWnd::sig2ExEscPressed, this, &MainWndShell::onEscPressed);
    connect(m_mainWnd, &MainWnd::sig2ExTogglePin, this, &MainWndShell::pinWnd);
    connect(m_mainWnd, &MainWnd::sig2ExMinimizeWnd, this, &MainWndShell::minimizeWnd);
    connect(m_mainWnd, &MainWnd::sig2ExToggleMaximize, this, &MainWndShell::toggleMaximize);
    connect(m_mainWnd, &MainWnd::sig2ExBe4Load, this, &MainWndShell::be4Load);
    connect(m_mainWnd, &MainWnd::sig2ExAfterLoaded, this, &MainWndShell::afterLoaded);
    connect(m_mainWnd, &MainWnd::sig2ExLoadedSizeKnown, this, &MainWndShell::placeEarly);
    connect(m_mainWnd, &MainWnd::sig2ExWaggleWnd, this, &MainWndShell::waggleWnd);
    connect(m_mainWnd, &MainWnd::sig2ExLoadPath, this, qOverload<const QString&>(&MainWndShell::loadPath));
    connect(m_mainWnd, &MainWnd::sig2ExSwitchWndSz, this, &MainWndShell::switchSizeBetweenFullAndNormal);
    connect(m_mainWnd, &MainWnd::sig2ExIncreaseWndSz, this, &MainWndShell::increaseWndSz);
    connect(m_mainWnd, &MainWnd::sig2ExReduceWndSz, this, &MainWndShell::decreaseWndSz);
    // The centre is taken before the resize changes the rectangle. A 400 x 300 window at (100,
    // 100) that grows to 600 x 500 around its centre ends at (0, 0).
    connect(m_mainWnd, &MainWnd::sig2ExResizeWnd, this, [this](QSize sz, bool keepCenter) {
        const QPoint c = placedWndRect().center();
        resizeWnd(sz.width(), sz.height());
        if (keepCenter) {
            QRect r = placedWndRect();
            r.moveCenter(c);
            setWndRect(r);
        }
    });
    // Connected after afterLoaded(), and Qt calls slots in the order of connection: listeners to
    // sigSeparateLoaded find the window already placed and no longer loading.
    if (!m_options->isMainWnd()) {
        connect(m_mainWnd, &MainWnd::sig2ExAfterLoaded, this, &MainWndShell::sigSeparateLoaded);
        connect(m_mainWnd, &MainWnd::sig2ExAfterLoaded, this, &MainWndShell::updateWndTitle);
    }

    m_pages = new QStackedWidget(this);
    m_pages->setFrameShape(QFrame::NoFrame);
    m_pages->addWidget(m_mainWnd);
    // The shell's own loading page, apart from the one inside the MainWnd; this one has four dots
    // on any day.
    m_loadingWnd = new LoadingWnd(4, app_theme::getColor(1), nullptr);
    for (QWidget* dot : m_loadingWnd->widgets())
        m_options->addWndWidget(dot);
    m_options->addWndWidget(m_loadingWnd);
    m_pages->addWidget(m_loadingWnd);
    m_pages->setCurrentWidget(m_mainWnd);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    const QRect r = defaultWndRect(QGuiApplication::primaryScreen());
    setMinimumWndSize(r.width(), r.height());
    // The minimum size is set first, from the same default rectangle that the start position is
    // worked out from.
    setWndRect(m_placement->startRect(r));
    m_mainWnd->updateFont();
    // Forced, since a ratio equal to the one already in the options would return early and leave
    // the minimum size and the fonts unset.
    updateDPR(ShellPlacement::screenRatio(QGuiApplication::primaryScreen()), true);
    updateTheme(app_theme::currentTheme());
    qCDebug(lcWnd) << "[shell]"
                   << "inited MainWndShell" << index << m_options->theme() << getWndRect() << nativeHandle();
}

QRect MainWndShell::defaultWndRect(QScreen* screen) const
{
    return ShellPlacement::defaultRect(screen);
}

QWidget* MainWndShell::currentPage() const
{
    return m_pages ? m_pages->currentWidget() : nullptr;
}

QString MainWndShell::messageText() const
{
    return m_messageLabel ? m_messageLabel->text() : QString();
}

bool MainWndShell::isShowingLoadingPage() const
{
    return m_pages && m_pages->currentWidget() == m_loadingWnd;
}

bool MainWndShell::isShowingMessagePage() const
{
    return m_pages && m_pages->currentWidget() == m_messagePage;
}

// ---- showing and hiding --------------------------------------------------------------------------------------

void MainWndShell::displayWnd()
{
    if (isWndVisible())
        return;
    qCDebug(lcWnd) << "[shell]"
                   << "displayWnd";
    // Each show starts without the trigger's placement; while that flag is set, maxViewerSize()
    // keeps the current window size.
    m_options->setPlacedByTrigger(false);
    m_placement->placeForShow();
    // Read after placing, because the ratio is that of the screen the window has just been put on.
    m_options->setDevicePixelRatio(ShellPlacement::screenRatio(getScreen()));
    if (m_standaloneMode && !answerRequestsBeforeFirstShow())
        return;
    // Held for its load, it is mapped with its first frame, not as an empty rectangle while the load runs.
    if (m_paintHold->isHeld())
        showNativeWndLater();
    else
        showNativeWnd();
    setStayOnTop(glim_shell::staysOnTop());
    // A window that stays on top needs no raising. A result of 0 is logged as a failure, and the
    // show goes on.
    if (!isStayOnTop() && bringWnd2Top() == 0)
        GLIM_ERROR(lcWnd) << "bringWnd2Top failed";
    if (m_options->isMainWnd()) {
        m_focusKey->rebuild();
        // Mode 2 takes the focus as soon as the window shows; mode 1 waits for afterLoaded().
        if (ini("Others/preview_focus_mode", 0).toInt() == 2)
            setForeground();
    }
    emit sigAfterShown();
}

void MainWndShell::be4Load()
{
    qCDebug(lcWnd) << "[shell]"
                   << "be4Load";
    // From here until afterLoaded() the load counts as running, which placeEarly() requires.
    m_options->setLoading(true);
    // The screen is chosen before the load, so the content is built at the ratio it will be shown
    // at. A move from a screen at 1.0 to one at 1.5 rescales the parts here; an equal ratio costs
    // nothing.
    QScreen* s = m_placement->followTargetScreen();
    if (s && !qFuzzyCompare(ShellPlacement::screenRatio(s), m_options->devicePixelRatio()))
        updateDPR(ShellPlacement::screenRatio(s), false);
}

void MainWndShell::moveToSavedCenter(QScreen* screen)
{
    m_placement->moveToSavedCenter(screen);
}

void MainWndShell::centerOnScreen(QScreen* screen)
{
    m_placement->centerOnScreen(screen);
}

void MainWndShell::placeEarly()
{
    // Only while a load is on and before its first frame: the window buffer gets its final size while the content
    // still loads, and the loaded frame only paints.
    if (!m_options->isLoading() || !m_paintHold->isHeld())
        return;
    qCDebug(lcWnd) << "[shell]"
                   << "size known before the load ends";
    // Its result isn't needed: afterLoaded() places again and acts on the answer then.
    m_placement->placeForLoad();
}

void MainWndShell::afterLoaded()
{
    qCDebug(lcWnd) << "[shell]"
                   << "afterLoaded";
    // Mode 1 takes the focus only if the window was really placed for this load.
    const bool placed = m_placement->placeForLoad();
    if (placed && m_options->isMainWnd() && ini("Others/preview_focus_mode", 0).toInt() == 1)
        setForeground();
    // Cleared after placing, so the placement still runs with the loading flag set, and before the
    // release.
    m_options->setLoading(false);
    // Placed and sized: the first frame goes out now, with the content's first paint.
    m_paintHold->release();
}

// The standalone window can be found, and asked to quit, from the moment it exists, but its program only serves it
// once it shows: what reached it while the program set itself up is answered first. A quit request among that keeps
// the window hidden for good.
bool MainWndShell::answerRequestsBeforeFirstShow()
{
    // The requests are drained once per window. Later shows skip this and use the stored answer.
    if (!m_earlyRequestsAnswered) {
        m_earlyRequestsAnswered = true;
        // The connection lasts only for this drain: the handler just notes the request, so that
        // displayWnd() can turn back, and is removed before normal service starts.
        const QMetaObject::Connection quit =
            connect(this, &BorderlessBtm::sigQuitRequested, this, [this] { m_quitBeforeShown = true; });
        const int answered = glim::platform::MessageDispatcher::current().processPending();
        disconnect(quit);
        qCDebug(lcWnd) << "[shell]"
                       << "requests before the first show" << answered << "quit:" << m_quitBeforeShown;
    }
    return !m_quitBeforeShown;
}

void MainWndShell::hideWnd(bool persist_placement)
{
    if (!isWndVisible())
        return;
    qCDebug(lcWnd) << "[shell]"
                   << "hideWnd" << this << "persist_placement:" << persist_placement;
    cancelPendingShow(); // hidden before its first frame: it does not go on the screen on the way out
    // Ends the hold without a frame having come, so the next show doesn't begin with this one
    // still on.
    m_paintHold->release();
    if (isPinned())
        setPinned(false);
    // A path still being resolved, or waiting its turn, must not load into a window that is going
    // away.
    cancelResolveJob();
    m_resolve.pending = {};
    // Remarks are written out while the viewer is still there; cleanWnd() below clears the window.
    m_mainWnd->flushRemarks();
    emit sigAbout2Hide();
    exitFullScreen();
    // Taken after leaving full screen and before the native window is hidden, so the kept
    // rectangle is the normal one; afterHide() gets the same rectangle.
    const QRect r = m_placement->keepOnHide(persist_placement);
    hideNativeWnd();
    midWidget()->setWindowState(Qt::WindowNoState);
    m_mainWnd->cleanWnd();
    // The next show starts on the MainWnd's page, even if the window was hidden on the loading or
    // message page.
    m_pages->setCurrentWidget(m_mainWnd);
    m_placement->afterHide(r, persist_placement);
    if (m_options->isMainWnd())
        m_focusKey->drop();
    emit sigAfterHidden();
}

void MainWndShell::updateDPR(double ratio, bool force)
{
    // Resizing or moving the window below can itself report a new ratio. Such a nested call is
    // logged and dropped, so every way out after the flag is set has to clear it again.
    if (property("is_dpi_resizing").toBool()) {
        GLIM_ERROR(lcWnd) << "updateDPR re-entered" << ratio;
        return;
    }
    const double old = m_options->devicePixelRatio();
    if (!force && qFuzzyCompare(ratio, old))
        return;
    setProperty("is_dpi_resizing", true);
    // Stored before the parts are told, so that sizes they work out from the options already use
    // the new ratio.
    m_options->setDevicePixelRatio(ratio);
    qCDebug(lcWnd) << "[shell]"
                   << "[[[updateDPR, scaling from" << old << "=>" << ratio
                   << (m_options->isMainWnd() ? "main_wnd" : "sub_wnd");
    const QSize min = scaleSize(kDefaultWndSize, ratio);
    setMinimumWndSize(min.width(), min.height());
    m_mainWnd->updateDPR(ratio);
    m_loadingWnd->updateDPR(ratio);
    if (m_messageLabel)
        m_messageLabel->setFont(ShellResolution::messageFont(ratio));
    // A window that ends up on no screen is brought to the primary one, a tenth of its available
    // width and height in; without a primary screen it stays where it is.
    if (isOffScreen()) {
        QScreen* primary = QGuiApplication::primaryScreen();
        qCDebug(lcWnd) << "[shell]"
                       << "screenNull, move to primary screen" << primary;
        if (primary) {
            const QRect a = primary->availableGeometry();
            moveWnd(int(0.1 * a.width()), int(0.1 * a.height()));
        }
    }
    setProperty("is_dpi_resizing", false);
    qCDebug(lcWnd) << "[shell]"
                   << "]]]updateDPR";
}

void MainWndShell::updateTheme(int theme)
{
    // Repeating the current theme is logged as an error and changes nothing.
    if (theme == m_options->theme()) {
        GLIM_ERROR(lcWnd) << theme << "=>" << m_options->theme();
        return;
    }
    qCDebug(lcWnd) << "[shell]"
                   << "[[[updateTheme from" << m_options->theme() << "=>" << theme;
    // The options carry the new theme before the pages and the background brush are updated.
    m_options->setTheme(theme);
    m_mainWnd->updateTheme(theme);
    m_loadingWnd->updateTheme();
    BorderlessClass::updateBackgroundBrush(midWidget());
    qCDebug(lcWnd) << "[shell]"
                   << "]]]updateTheme";
}

// ---- resolution and loading ----------------------------------------------------------------------------------

void MainWndShell::loadPath(const QString& path)
{
    // A plain string is made into a request first, so both overloads end in the same path through
    // the resolution.
    loadPath(makePathRequest(path));
}

void MainWndShell::loadPath(const PathRequest& request)
{
    m_resolution->loadPath(request);
}

void MainWndShell::cancelResolveJob()
{
    m_resolution->cancel();
}

void MainWndShell::discardShell()
{
    cancelResolveJob();
    m_resolve.pending = {};
    m_resolution->hideLoading(false);
    // hideWnd() does nothing for a hidden window, so a main window that never showed sends no
    // signals here. Other windows send both without being hidden first.
    if (m_options->isMainWnd()) {
        hideWnd(false);
        return;
    }
    emit sigAbout2Hide();
    emit sigAfterHidden();
}

// ---- commands ------------------------------------------------------------------------------------------------

bool MainWndShell::canPin() const
{
    // A hidden window can't be pinned, and a second pin request does nothing.
    return isWndVisible() && !isPinned();
}

void MainWndShell::pinWnd()
{
    if (!canPin())
        return;
    setPinned(true);
    qCDebug(lcWnd) << "[shell]"
                   << "pinWnd" << m_options->wndIndex() << isPinned();
}

void MainWndShell::setPinned(bool pinned)
{
    // The signal goes out last, when the native window and the MainWnd both hold the new state.
    // hideWnd() comes through here too, to unpin.
    BorderlessBtm::setPinned(pinned);
    m_mainWnd->setPinned(pinned);
    emit sigPinChanged(pinned);
}

bool MainWndShell::pinAndLoad(const QString& path)
{
    if (path.isEmpty()) {
        GLIM_ERROR(lcWnd) << "empty path for pin request";
        return false;
    }
    return pinAndLoad(makePathRequest(path));
}

bool MainWndShell::pinAndLoad(const PathRequest& request)
{
    if (request.raw.isEmpty()) {
        GLIM_ERROR(lcWnd) << "empty path for pin request";
        return false;
    }
    // Only a file request is checked for existence; other kinds go on and are left to the
    // resolution.
    if (!request.isFile() || QFileInfo::exists(request.raw)) {
        // Shown before pinning, because pinWnd() ignores a window that isn't visible.
        if (!isWndVisible())
            displayWnd();
        pinWnd();
        loadPath(request);
        return true;
    }
    GLIM_ERROR(lcWnd) << "pin request path does not exist" << request.raw;
    return false;
}

void MainWndShell::toggleMaximize()
{
    m_sizeCommands->toggleMaximize();
}

void MainWndShell::minimizeWnd()
{
    m_sizeCommands->minimize();
}

void MainWndShell::increaseWndSz()
{
    m_sizeCommands->increase();
}

void MainWndShell::decreaseWndSz()
{
    m_sizeCommands->decrease();
}

void MainWndShell::switchSizeBetweenFullAndNormal()
{
    m_sizeCommands->switchFullAndNormal();
}

void MainWndShell::waggleWnd()
{
    m_sizeCommands->waggle();
}

void MainWndShell::switchWindow()
{
    m_focusKey->switchWindow();
}

QPropertyAnimation* MainWndShell::shakeAnimation() const
{
    return m_sizeCommands->shakeAnimation();
}

void MainWndShell::onDoubleClicked(int x, int y, bool is_caption_pos, bool& is_propagate)
{
    Q_UNUSED(x);
    // A double click on a window in the background, or on one with no file, is left alone.
    if (!isForeground() || m_options->path().isEmpty())
        return;
    if (is_caption_pos) {
        is_propagate = false;
        // Queued, so the window changes size only after the double click has been dealt with.
        QTimer::singleShot(0, this, &MainWndShell::switchSizeBetweenFullAndNormal);
        return;
    }
    // The viewer keeps its own double clicks: with an area 600 high, y = 599 returns here and y =
    // 600 goes on.
    if (y < m_mainWnd->viewerAreaSize().height())
        return;
    if (settingsAreReadOnly())
        return;
    // The setting is off unless turned on. is_propagate is cleared only when the file is opened,
    // so in other cases the click travels on.
    if (ini("open_with_default", false).toBool() && m_options->isMainOrReceiverWnd()) {
        m_mainWnd->openWithDefaultApp(m_options->path());
        is_propagate = false;
    }
}

void MainWndShell::onExtraBtnClicked(bool is_forward)
{
    // The extra mouse buttons step through files in the main window only, and only while it has
    // the foreground and a file.
    if (isForeground() && !m_options->path().isEmpty() && m_options->isMainWnd())
        m_mainWnd->triggerGoAction(is_forward);
}

void MainWndShell::onWndStateChanged(bool is_active)
{
    m_mainWnd->onWndStateChanged(is_active);
}

void MainWndShell::updateWndTitle()
{
    const QString title = QFileInfo(m_options->path()).fileName();
    midWidget()->setWindowTitle(title);
    // The message window carries a title of its own, which has to change together with the visible
    // one.
    if (auto* mw = midWidget()->messageWindow())
        mw->setTitle(title);
}

void MainWndShell::refreshSeparateBtn()
{
    if (m_mainWnd)
        m_mainWnd->refreshSeparateBtn();
}

void MainWndShell::setExtensionState(QObject* state)
{
    // Stored even when there is no MainWnd yet; init() hands it over.
    m_extensionState = state;
    if (m_mainWnd)
        m_mainWnd->setExtensionState(state);
}

void MainWndShell::resetPluginState()
{
    if (m_mainWnd)
        m_mainWnd->resetPluginState();
}

void MainWndShell::updateFont()
{
    // Unlike its neighbours it doesn't check for a MainWnd, so it may only be called after init().
    m_mainWnd->updateFont();
}

ViewerBase* MainWndShell::getCurrentViewer() const
{
    // Null before init(), once destruction has cleared the MainWnd, and when the MainWnd has no
    // viewer; callers have to expect it.
    return m_mainWnd ? m_mainWnd->getCurrentViewer() : nullptr;
}

void MainWndShell::closeDllViewer(const std::function<bool(ViewerBase*)>& predicate)
{
    // The caller's predicate goes to the MainWnd as it is; without a MainWnd it is never called.
    if (m_mainWnd)
        m_mainWnd->closeDllViewer(predicate);
}
