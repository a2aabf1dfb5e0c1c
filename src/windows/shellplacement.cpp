/*
 * Works out window rectangles from the mode setting, the target screen and the loaded viewer's
 * size, and applies them through the shell. placeForShow() covers modes 1 and 2 and the standalone
 * viewer, followTargetScreen() covers mode 0, and placeForLoad() then sizes the window about the
 * centre these left. Hiding needs keepOnHide() before afterHide(): the first files the centre
 * under m_lastScreen, the second clears that pointer. The kept rectangle lives in the settings,
 * the centres for each screen just in this object.
 */
#include "windows/shellplacement.h"

#include "settings/settingshelper.h"
#include "settings/viewersettings.h"
#include "utilities/dpihelper.h"
#include "utilities/errorlog.h"
#include "utilities/utilitiesprj.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/shellsettings.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"
#include "windows/wndplacement.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

using glim_shell::ini;

ShellPlacement::ShellPlacement(MainWndShell& shell) : m_shell(shell) {}

int ShellPlacement::mode()
{
    return ini("Others/keep_wnd_sz_pos_mode", 0).toInt();
}

double ShellPlacement::screenRatio(QScreen* screen)
{
    return screen ? DpiHelper::instance()->getRatio4Screen(screen) : 1.0;
}

QRect ShellPlacement::defaultRect(QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize size = WndPlacement::scaleSize(kDefaultWndSize, screenRatio(screen));
    // Without any screen the ratio is 1 and the centre is half the size, which puts the window's
    // top left at about the origin.
    return WndPlacement::centeredOn(size, screen ? screen->availableGeometry().center()
                                                 : QPoint(size.width() / 2, size.height() / 2));
}

QRect ShellPlacement::startRect(const QRect& defaultRect) const
{
    QRect r = defaultRect;
    if (mode() == 1) {
        QRect d = ini("Others/keep_wnd_sz_pos_data", QRect()).toRect();
        if (d.isValid()) {
            const QRect u = WndPlacement::unionOfAvailableGeometries();
            const bool screenSized = isScreenSizedRect(d);
            bool corrected = false;
            const QRect old = d;
            d = WndPlacement::correctedKeptRect(d, u, screenSized, r, &corrected);
            if (corrected) {
                if (m_shell.m_options->isMainWnd())
                    SettingsHelper::instance()->setIni(QStringLiteral("Others/keep_wnd_sz_pos_data"), d);
                qCDebug(lcWnd) << "[shell]"
                               << "ini_is_keep_wnd_sz_pos_data is outside the screen" << u << ", old" << old
                               << ", moved" << d << "full_screen_dirty" << screenSized;
            } else {
                qCDebug(lcWnd) << "[shell]"
                               << "is_keep_wnd_sz_pos" << d;
                r = d;
            }
        }
    }
    return r;
}

void ShellPlacement::placeForShow()
{
    // Mode 0 has no branch here: followTargetScreen() moves the window for it. The standalone
    // viewer is tested first because its own saved placement goes before any mode.
    const int mode = ShellPlacement::mode();
    if (m_shell.m_standaloneMode) {
        QScreen* s = getTargetScreen();
        if (!s)
            s = QGuiApplication::primaryScreen();
        const QRect p = loadWindowPlacement();
        // Remembered for placeForLoad(), which then keeps the saved rectangle instead of fitting
        // the window to the content.
        m_standalonePlacementValid = p.isValid();
        m_shell.setWndRect(m_standalonePlacementValid ? p : defaultRect(s));
    } else if (mode == 1) {
        QRect d = ini("Others/keep_wnd_sz_pos_data", QRect()).toRect();
        // An empty setting gives an invalid rectangle, and one as large as a screen is not taken
        // as a normal size; both fall back to the default rectangle.
        if (!d.isValid() || isScreenSizedRect(d)) {
            GLIM_ERROR(lcWnd) << "keep_wnd_sz_pos_data unusable" << d;
            d = defaultRect(QGuiApplication::primaryScreen());
        }
        m_shell.setWndRect(d);
    } else if (mode == 2) {
        QScreen* s = getTargetScreen();
        if (!s)
            s = QGuiApplication::primaryScreen();
        QRect r = defaultRect(QGuiApplication::primaryScreen());
        if (s)
            r.moveCenter(s->availableGeometry().center());
        m_shell.setWndRect(r);
    }
}

QScreen* ShellPlacement::followTargetScreen()
{
    if (m_shell.m_standaloneMode)
        return nullptr;
    if (mode() != 0 || m_shell.m_options->isPlacedByTrigger())
        return nullptr;
    QScreen* s = getTargetScreen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    // After a hide m_lastScreen is null, so the next load restores the centre filed for the target
    // screen. Later loads on the same screen skip the move, which leaves the window where the user
    // dragged it; on a change of screen the old one's centre is filed first.
    if (m_lastScreen != s) {
        if (m_lastScreen)
            m_screenCenters.insert(m_lastScreen, m_shell.placedWndRect().center());
        if (m_screenCenters.contains(s))
            moveToSavedCenter(s);
        else
            centerOnScreen(s);
    }
    m_lastScreen = s;
    return s;
}

void ShellPlacement::moveToSavedCenter(QScreen* screen)
{
    QRect r = m_shell.placedWndRect();
    r.moveCenter(m_screenCenters.value(screen));
    m_shell.setWndRect(r);
}

void ShellPlacement::centerOnScreen(QScreen* screen)
{
    if (!screen)
        return;
    QRect r = m_shell.placedWndRect();
    r.moveCenter(screen->availableGeometry().center());
    m_shell.setAniPos(r.topLeft());
}

QSize ShellPlacement::boundedLoadedSize(QScreen* screen) const
{
    QSize z = m_shell.m_mainWnd->getLoadedWindowSize();
    const preview_window::WindowSizePolicy policy = m_shell.m_mainWnd->windowSizePolicy();
    // The automatic size, limited to the policy's share of the screen when it sets one.
    z = z.boundedTo(getAvailableScreenSize(screen, policy.maxRatioOr(1.0)));
    // Enlarging comes last, so the default size wins over the limit. With a limit of 1920x1040 and
    // a scaled default of 800x600, a loaded size of 3000x500 becomes 1920x500 and then 1920x600.
    return z.expandedTo(WndPlacement::scaleSize(kDefaultWndSize, m_shell.m_options->devicePixelRatio()));
}

bool ShellPlacement::placeForLoad()
{
    const int mode = ShellPlacement::mode();
    WndOptions* options = m_shell.m_options.get();
    bool skip = options->isPlacedByTrigger() || m_standalonePlacementValid;
    // The standalone viewer ignores the mode and stays put in full screen or with a saved
    // placement. Otherwise mode 1 keeps its rectangle, while modes 0 and 2 are still fitted to the
    // content.
    if (!skip)
        skip = m_shell.m_standaloneMode ? m_shell.isFullScreen() : (mode == 1 || m_shell.isFullScreen());
    if (skip) {
        qCDebug(lcWnd) << "[shell]"
                       << "resize wnd, skip" << options->isPlacedByTrigger() << m_standalonePlacementValid << mode
                       << m_shell.isFullScreen();
        return false;
    }
    // Placing again for the same size gives the same rectangle: the centre stays and the clamping is already done.
    const QPoint c = m_shell.placedWndRect().center();
    QScreen* s = m_shell.getScreen();
    const QRect wanted = WndPlacement::centeredOn(boundedLoadedSize(s), c);
    QPoint offset;
    // A secondary window is shifted once, at its first placement, or each further load would push
    // it on. A viewer area height of 40 gives the offset (80, 80).
    if (!options->isMainWnd() && m_firstPlacement) {
        m_firstPlacement = false;
        if (!m_shell.m_standaloneMode) {
            const int step = 2 * m_shell.m_mainWnd->viewerAreaSize().height();
            offset = QPoint(step, step);
        }
    }
    const QPoint p = WndPlacement::loadedTopLeft(wanted, offset, WndPlacement::unionOfAvailableGeometries(),
                                                 s ? s->availableGeometry() : wanted);
    QRect r = wanted;
    if (p != wanted.topLeft())
        r.moveTopLeft(p);
    m_shell.setWndRect(r);
    qCDebug(lcWnd) << "[shell]"
                   << "resize wnd" << r;
    return true;
}

QRect ShellPlacement::keepOnHide(bool persist)
{
    BorderlessMid* mid = m_shell.midWidget();
    QRect r = m_shell.placedWndRect();
    if (mid->isMaximized() || mid->isMinimized())
        r = mid->normalGeometry().isValid() ? mid->normalGeometry() : r;
    if (persist) {
        if (m_lastScreen)
            m_screenCenters.insert(m_lastScreen, r.center());
        if (m_shell.m_standaloneMode)
            saveWindowPlacement(r);
    }
    return r;
}

void ShellPlacement::afterHide(const QRect& rect, bool persist)
{
    if (m_shell.m_options->isMainWnd()) {
        const int mode = ShellPlacement::mode();
        if (persist && mode != 1) {
            const QSize s = WndPlacement::scaleSize(kDefaultWndSize, m_shell.m_options->devicePixelRatio());
            // Half the difference in size on each side keeps the centre: (100, 100) at 1000x700
            // becomes (200, 150) at 800x600, both centred on (600, 450).
            m_shell.moveWindow(rect.x() + (rect.width() - s.width()) / 2, rect.y() + (rect.height() - s.height()) / 2,
                               s.width(), s.height());
        } else if (persist && mode == 1) {
            SettingsHelper::instance()->setIni(QStringLiteral("Others/keep_wnd_sz_pos_data"), rect);
        }
    }
    m_lastScreen = nullptr;
}
