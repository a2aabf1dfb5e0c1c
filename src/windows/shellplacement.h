#pragma once
// Where a preview window goes and how large it is, by the placement mode: the kept rectangle when the window is made
// and each time it shows, the standalone viewer's saved placement, the centre the window had on each screen, the size
// and place that suit the loaded viewer, and what a hide keeps for the next show.

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QSize>

class MainWndShell;
class QScreen;

class ShellPlacement {
public:
    explicit ShellPlacement(MainWndShell& shell);

    // The "Others/keep_wnd_sz_pos_mode" setting: 0 the screen the request comes from, at the centre the window had
    // there; 1 the kept size and place; 2 the centre of that screen.
    static int mode();
    // The device pixel ratio of a screen; 1 without one.
    static double screenRatio(QScreen* screen);
    static QRect defaultRect(QScreen* screen);
    // The rectangle the window is made with: the kept one in mode 1 when it lies on the screens, else `defaultRect`.
    QRect startRect(const QRect& defaultRect) const;
    // A window about to show goes where the mode puts it.
    void placeForShow();
    // Before a load in mode 0: to the screen the request comes from, at the centre it had there. The screen the
    // window is on then; null where the mode or the trigger places the window.
    QScreen* followTargetScreen();
    void moveToSavedCenter(QScreen* screen);
    void centerOnScreen(QScreen* screen);
    QSize boundedLoadedSize(QScreen* screen) const;
    // Sizes and places the window for the loaded viewer; false where the placement mode keeps the window as it is.
    bool placeForLoad();
    // The window starts to hide: its rectangle (the normal one when maximized or minimized), kept as its screen's
    // centre and, in the standalone viewer, as its saved placement when the placement persists.
    QRect keepOnHide(bool persist);
    // Hidden: a main window goes back to the default size about its centre, or keeps its rectangle in mode 1.
    void afterHide(const QRect& rect, bool persist);

private:
    MainWndShell& m_shell;
    bool m_firstPlacement = true;
    bool m_standalonePlacementValid = false;
    QScreen* m_lastScreen = nullptr;
    QHash<QScreen*, QPoint> m_screenCenters;
};
