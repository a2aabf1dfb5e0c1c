#include "windows/borderless/borderlessbtm.h"

#include "platform/foreground.h"
#include "utilities/utilitieslog.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/borderless/ownwindows.h"
#include "windows/wndoptions.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <utility>

BorderlessBtm::BorderlessBtm(const QString& title, bool stayOnTop) : QWidget(nullptr), m_stayOnTop(stayOnTop)
{
    m_host = new BorderlessMid();
    m_host->init(title, this, stayOnTop);
    if (OwnWindows* own = OwnWindows::instance())
        connect(own, &OwnWindows::changed, this, &BorderlessBtm::updateZOrder);
}

BorderlessBtm::~BorderlessBtm() = default;

glim::platform::WindowHandle BorderlessBtm::nativeHandle() const
{
    return m_host ? m_host->hwnd() : 0;
}

bool BorderlessBtm::destroyWnd()
{
    return m_host && m_host->destroyNativeWnd();
}

void BorderlessBtm::showNativeWnd()
{
    if (!m_host || m_host->isVisible())
        return;
    updateZOrder();
    m_host->setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_shownBefore = true;
    m_host->show();
    // After the show's own requests: the X server's work on a new buffer then runs while this thread puts the content
    // in, instead of delaying the answers the show waits for.
    m_host->prepareFirstPaint();
}

void BorderlessBtm::showNativeWndLater()
{
    if (!m_host || m_host->isVisible())
        return;
    m_showPending = true;
}

void BorderlessBtm::showPendingNativeWnd()
{
    if (!m_showPending)
        return;
    m_showPending = false;
    qCDebug(lcWnd) << "[shell]"
                   << "on the screen with its first frame";
    showNativeWnd();
    if (std::exchange(m_raisePending, false))
        m_host->raise();
    if (std::exchange(m_activatePending, false))
        setForeground();
}

void BorderlessBtm::cancelPendingShow()
{
    m_showPending = false;
    m_activatePending = false;
    m_raisePending = false;
}

void BorderlessBtm::hideNativeWnd()
{
    cancelPendingShow();
    exitFullScreen();
    if (m_host)
        m_host->hide();
}

void BorderlessBtm::showMinimized()
{
    exitFullScreen();
    m_host->setWindowState((m_host->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
    m_host->show();
    updateZOrder();
}

void BorderlessBtm::showMaximized()
{
    exitFullScreen();
    m_host->setWindowState(Qt::WindowMaximized);
    m_host->show();
    updateZOrder();
}

void BorderlessBtm::restoreWnd()
{
    exitFullScreen();
    m_host->setWindowState(Qt::WindowNoState);
    m_host->show();
    updateZOrder();
}

bool BorderlessBtm::isWndVisible() const
{
    return m_host && (m_showPending || m_host->isVisible());
}

bool BorderlessBtm::isMaximized() const
{
    return m_host && m_host->isMaximized();
}

bool BorderlessBtm::isTopMost() const
{
    return m_host && m_host->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void BorderlessBtm::setStayOnTop(bool on)
{
    m_stayOnTop = on;
    updateZOrder();
}

void BorderlessBtm::setPinned(bool on)
{
    if (on == m_pinned)
        return;
    m_pinned = on;
    if (m_fullScreen) {
        qCDebug(lcWnd) << "setPinned during fullscreen" << this << on;
        return;
    }
    updateZOrder();
    qCDebug(lcWnd) << "setPinned" << this << on;
}

void BorderlessBtm::updateZOrder()
{
    // A dialog of Glim's own comes in front of the preview: the preview leaves the top while one shows.
    const OwnWindows* own = OwnWindows::instance();
    const bool dialog = own && own->anyShown();
    if (m_fullScreen)
        applyTopMost(!dialog);
    else
        applyTopMost((m_pinned || m_stayOnTop) && !dialog);
}

bool BorderlessBtm::applyTopMost(bool on)
{
    if (!m_host)
        return false;
    m_host->setWindowFlagLive(Qt::WindowStaysOnTopHint, on);
    return true;
}

int BorderlessBtm::bringWnd2Top() const
{
    if (m_stayOnTop) {
        GLIM_ERROR(lcWnd) << "the window stays on top already";
        return 0;
    }
    if (!m_host)
        return 0;
    // Raised once it is mapped, where raising means something: restacking a hidden window only brings a notice
    // from the server with the X window's old rectangle.
    if (m_showPending) {
        m_raisePending = true;
        return 1;
    }
    // Above the other windows once, without activating it and without staying top-most.
    m_host->raise();
    return 1;
}

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The window of ours that has the keyboard focus. Under X11 the server says, not Qt: after a focused window of ours
// went away, Qt's focus window can stay behind while the compositor (sway through Xwayland) has focused another.
// Through Xwayland, no X window focused means a Wayland window has the keyboard, none of ours.
QWindow* focusedOwnWindow()
{
    if (!onX11())
        return QGuiApplication::focusWindow();
    const quint64 focused = glim::platform::focusedXWindow();
    if (!focused)
        return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QGuiApplication::focusWindow() : nullptr;
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (w->handle() && quint64(w->winId()) == focused)
            return w;
    }
    return nullptr;
}

} // namespace

bool BorderlessBtm::isForeground() const
{
    if (!m_host || !m_host->windowHandle())
        return false;
    for (QWindow* w = focusedOwnWindow(); w; w = w->transientParent()) {
        if (w == m_host->windowHandle())
            return true;
    }
    return false;
}

bool BorderlessBtm::setForeground()
{
    if (!m_host)
        return false;
    if (m_showPending) {
        m_activatePending = true;
        return true;
    }
    m_host->raise();
    m_host->activateWindow();
    // Under X11 also through the window manager with the server's time now: a compositor that guards the focus
    // (mutter through Xwayland) refuses Qt's request, which carries the time of the last event Glim saw.
    if (QWindow* window = m_host->windowHandle(); onX11() && window)
        glim::platform::activateXWindow(quint64(window->winId()));
    if (auto* mw = m_host->messageWindow())
        mw->markActivated();
    return true;
}

void BorderlessBtm::setShowInTaskbar(bool on)
{
    if (on == m_showInTaskbar || !m_host)
        return;
    m_showInTaskbar = on;
    // An application window gets a taskbar button; a tool window does not.
    Qt::WindowFlags f = m_host->windowFlags() & ~Qt::WindowType_Mask;
    f |= on ? Qt::Window : Qt::Tool;
    f.setFlag(Qt::WindowMinimizeButtonHint, on);
    f.setFlag(Qt::WindowSystemMenuHint, on);
    m_host->overrideWindowFlags(f);
    if (QWindow* w = m_host->windowHandle())
        w->setFlags(f);
}

void BorderlessBtm::setAppWindowMode(bool on)
{
    if (on == m_appWindowMode || !m_host)
        return;
    m_appWindowMode = on;
    m_showInTaskbar = on;
    Qt::WindowFlags f = m_host->windowFlags() & ~Qt::WindowType_Mask;
    f |= on ? Qt::Window : Qt::Tool;
    f.setFlag(Qt::WindowMinimizeButtonHint, on);
    f.setFlag(Qt::WindowSystemMenuHint, on);
    f.setFlag(Qt::WindowStaysOnTopHint, !on);
    // Flags only: a live window keeps its geometry and is not activated.
    m_host->overrideWindowFlags(f);
    if (QWindow* w = m_host->windowHandle())
        w->setFlags(f);
}

QRect BorderlessBtm::getWndRect() const
{
    return m_host ? m_host->geometry() : QRect();
}

QRect BorderlessBtm::placedWndRect() const
{
    if (m_movedByHand || !m_placed.isValid())
        return getWndRect();
    // Under X11 the server knows: a window manager's own move (from the keyboard, a snap, a drag with a modifier)
    // counts, a stale answer doesn't. Its pixels are Qt's only at a ratio of 1.
    QWindow* window = m_host ? m_host->windowHandle() : nullptr;
    if (window && window->isVisible() && window->devicePixelRatio() == 1.0 &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (const auto now = glim::platform::xWindowRect(quint64(window->winId())))
            return *now;
    }
    return m_placed;
}

void BorderlessBtm::moveWindow(int x, int y, int width, int height)
{
    if (!m_host)
        return;
    m_placed = QRect(x, y, width, height);
    m_movedByHand = false;
    QWindow* window = m_host->windowHandle();
    // The same place again asks nothing of the server: each request on the window's rectangle comes back as a
    // notice, and Qt's handling of that waits on the server again.
    if (window && m_host->geometry() == m_placed && window->geometry() == m_placed)
        return;
    WndOptions* o = m_host->wndOptions();
    if (o)
        o->setMovingWnd(true);
    m_host->setGeometry(x, y, width, height);
    // A hidden widget keeps its rectangle to itself until it shows, so the native window keeps its old one; a
    // notice from the server about a window that has been on the screen (a window manager's, one still on its way)
    // would take the widget back to the old size, and the window would go on the screen there and be placed again
    // when its load ends. Such a window gets the rectangle now. One never shown hears nothing from the server (it is
    // not raised while hidden either) and gets its rectangle with the show, in one request instead of one per place.
    if (!m_host->isVisible() && window && m_shownBefore)
        window->setGeometry(m_host->geometry());
    if (o)
        o->setMovingWnd(false);
}

void BorderlessBtm::resizeWnd(int width, int height)
{
    const QRect r = placedWndRect();
    moveWindow(r.x(), r.y(), width, height);
}

void BorderlessBtm::moveWnd(int x, int y)
{
    const QRect r = placedWndRect();
    moveWindow(x, y, r.width(), r.height());
}

void BorderlessBtm::setMinimumWndSize(int width, int height)
{
    m_minimumSize = QSize(width, height);
    if (m_host)
        m_host->setMinimumSize(m_minimumSize);
}

QScreen* BorderlessBtm::getScreen() const
{
    const QRect r = getWndRect();
    QScreen* best = nullptr;
    qint64 bestDistance = -1;
    // The screen holding the window's centre, else the nearest one.
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        if (g.contains(r.center()))
            return s;
        const int dx = qMax(0, qMax(g.left() - r.center().x(), r.center().x() - g.right()));
        const int dy = qMax(0, qMax(g.top() - r.center().y(), r.center().y() - g.bottom()));
        const qint64 d = qint64(dx) * dx + qint64(dy) * dy;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

bool BorderlessBtm::isOffScreen() const
{
    const QRect r = getWndRect();
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry().intersects(r))
            return false;
    }
    return true;
}

void BorderlessBtm::showFullScreen()
{
    if (m_fullScreen || !m_host)
        return;
    QScreen* screen = getScreen();
    if (!screen) {
        GLIM_ERROR(lcWnd) << "no screen for full screen";
        return;
    }
    m_savedState = m_host->windowState() & ~Qt::WindowMinimized;
    m_savedGeometry = m_host->isMaximized() ? m_host->normalGeometry() : m_host->geometry();
    m_savedValid = m_savedGeometry.isValid();
    const QRect rect = screen->geometry();
    m_host->setWindowFlagLive(Qt::WindowStaysOnTopHint, true);
    m_host->setWindowState(Qt::WindowNoState);
    WndOptions* o = m_host->wndOptions();
    if (o)
        o->setMovingWnd(true);
    m_host->setGeometry(rect);
    if (o)
        o->setMovingWnd(false);
    m_host->show();
    m_fullScreen = true;
    qCDebug(lcWnd) << "showFullScreen" << this << rect;
}

void BorderlessBtm::exitFullScreen()
{
    if (!m_fullScreen || !m_host)
        return;
    if (m_savedValid)
        m_host->setGeometry(m_savedGeometry);
    m_host->setWindowState(m_savedState);
    m_fullScreen = false;
    updateZOrder();
    qCDebug(lcWnd) << "exitFullScreen" << this << getWndRect();
}
