#pragma once
// The host of a preview window: the frameless top-level window that carries the content widget, registers the
// window's message window (class BorderlessClass::className()) and does the frame's work: hit testing that drives
// the system's move and resize (by hand where no window manager helps), hide instead of close, double clicks, the
// extra mouse buttons, activation, theme, screen and DPI notifications.

#include "platform/qtmessagewindow.h"
#include "platform/windowbuffer.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class BorderlessBtm;
class QWindow;
class WndOptions;

class BorderlessMid : public QWidget {
    Q_OBJECT
public:
    BorderlessMid();
    ~BorderlessMid() override;

    // Puts the content into the host and registers the window. Called once, by the content's constructor.
    void init(const QString& title, BorderlessBtm* content, bool stayOnTop = true);

    // The window's handle among the message windows; 0 when registration failed or after destroyNativeWnd.
    glim::platform::WindowHandle hwnd() const;
    glim::platform::QtMessageWindow* messageWindow() const { return m_messageWindow; }
    BorderlessBtm* content() const { return m_content; }

    void setWndOptions(WndOptions* options) { m_wndOptions = options; }
    WndOptions* wndOptions() const { return m_wndOptions; }
    double devicePixelRatio() const;

    // True when the widget at the point (window coordinates) is one of the window's caption widgets.
    bool isOnDragArea(const QPoint& windowPos) const;

    // Unregisters the window at once and deletes the host (and with it the content) from the event loop.
    bool destroyNativeWnd();
    // Called right after the window was shown: its buffer is made ready for the first paint while the window waits
    // for its expose.
    void prepareFirstPaint();

    // Changes window flags on the live window without hiding it.
    void setWindowFlagLive(Qt::WindowType flag, bool on);

signals:
    void sigRequest2Hide();
    void sigDoubleClicked(int x, int y, bool is_caption_pos, bool& is_propagate);
    void sigExtraBtnClicked(bool is_forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool handleMouse(QEvent* event);
    void updateEdgeCursor(const QPoint& windowPos, int code);
    void onScreenChanged();
    void onDisplayChanged();

    QPointer<BorderlessBtm> m_content;
    WndOptions* m_wndOptions = nullptr;
    glim::platform::QtMessageWindow* m_messageWindow = nullptr;
    QPointer<QWindow> m_window;
    // Manual move or resize while no window manager does it.
    int m_dragCode = 0;
    QPoint m_dragStart;
    QRect m_dragGeometry;
    bool m_edgeCursor = false;
    // The buffer for the first paint after a show.
    glim::platform::WindowBufferWarmup m_bufferWarmup;
};
