#pragma once
// The content widget of a preview window: every operation the rest of the program performs on a preview window as a
// window (show without activation, hide, minimise, maximise, restore, full screen, pin, top-most, taskbar, geometry,
// screens, foreground) and the signals of the window's commands and system notifications.

#include <QJsonArray>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include "platform/core/windowregistry.h"

class BorderlessMid;
class QScreen;

class BorderlessBtm : public QWidget {
    Q_OBJECT
public:
    // Made above the other windows or not, as the window will first be shown.
    explicit BorderlessBtm(const QString& title, bool stayOnTop = true);
    ~BorderlessBtm() override;

    BorderlessMid* midWidget() const { return m_host; }
    glim::platform::WindowHandle nativeHandle() const;
    // Unregisters and deletes the window (host and this widget) from the event loop; do not use it afterwards.
    bool destroyWnd();

    void showNativeWnd();
    // The window counts as shown from here on, but goes on the screen only with showPendingNativeWnd(): a window
    // mapped before its first frame is ready shows the server's empty rectangle until the frame comes.
    void showNativeWndLater();
    void showPendingNativeWnd();
    bool isNativeShowPending() const { return m_showPending; }
    // Hidden before it went on the screen: it never does.
    void cancelPendingShow();
    void hideNativeWnd();
    void showMinimized();
    void showMaximized();
    void restoreWnd();
    void showNormal() { restoreWnd(); }
    bool isWndVisible() const;
    bool isMaximized() const;
    bool isFullScreen() const { return m_fullScreen; }
    bool isPinned() const { return m_pinned; }
    bool isStayOnTop() const { return m_stayOnTop; }
    bool isShowInTaskbar() const { return m_showInTaskbar; }
    // Whether the live window is top-most now.
    bool isTopMost() const;

    void setStayOnTop(bool on);
    void setPinned(bool on);
    void updateZOrder();
    bool applyTopMost(bool on);
    bool applyStayOnTop() { return applyTopMost(m_stayOnTop); }
    int bringWnd2Top() const;
    bool isForeground() const;
    bool setForeground();
    void setShowInTaskbar(bool on);
    // true: an ordinary application window (system menu, minimise box, taskbar button); false: a top-most tool
    // window. The window keeps its place and size and is not activated.
    void setAppWindowMode(bool on);
    bool isAppWindowMode() const { return m_appWindowMode; }

    QRect getWndRect() const;
    // Where the window is for placing it again: the rectangle it was last given, by the program or by the user moving
    // or resizing it by hand, or under X11 where the server has it now. The place Qt last heard of does not count on
    // its own: a window manager's answer read back while it frames the window can give the frame's corner.
    QRect placedWndRect() const;
    // The user moves or resizes the window by hand from here on, until the program places it again.
    void noteMovedByHand() { m_movedByHand = true; }
    void moveWindow(int x, int y, int width, int height);
    void setWndRect(const QRect& rect) { moveWindow(rect.x(), rect.y(), rect.width(), rect.height()); }
    void resizeWnd(int width, int height);
    void moveWnd(int x, int y);
    void setMinimumWndSize(int width, int height);
    QSize minimumWndSize() const { return m_minimumSize; }

    QScreen* getScreen() const;
    bool isOffScreen() const;

    void showFullScreen();
    void exitFullScreen();

signals:
    void sigNewPath(QString path);
    void sigNewPathSeparated(QString path);
    void sigNewPathStandalone(QString path, bool& handled);
    void sigNewPathPinned(QString path, bool& handled);
    void sigNewInstance(QStringList args);
    void sigHidePreviewWnd();
    void sigWndDPRChanged(double r, QRect new_rt);
    void sigIsPreviewVisible(bool& is_previewing);
    void sigIsTrackingEnabled(bool& is_tracking);
    void sigGetCurPath(QString& cur_path);
    void sigPropertyData(int wnd_index, QString path, QJsonArray ja);
    void sigQuitRequested(QString reason);
    void sigWndStateChanged(bool is_active);
    void sigOSThemeChanged();
    void sigOSDPRChanged();

private:
    QSize m_minimumSize;
    QRect m_placed;
    bool m_movedByHand = false;
    bool m_shownBefore = false;
    BorderlessMid* m_host = nullptr;
    bool m_stayOnTop = true;
    bool m_fullScreen = false;
    bool m_pinned = false;
    bool m_showInTaskbar = false;
    bool m_appWindowMode = false;
    // Shown for a load whose first frame is not ready yet; activated once it is on the screen.
    bool m_showPending = false;
    mutable bool m_raisePending = false; // asked by the const bringWnd2Top while the show waits
    bool m_activatePending = false;
    // What full screen replaced: the normal geometry and the window state.
    QRect m_savedGeometry;
    Qt::WindowStates m_savedState = Qt::WindowNoState;
    bool m_savedValid = false;
};
