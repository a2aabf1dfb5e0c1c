#pragma once
// Keeps a window that is about to be shown for a load from painting until the load has placed and sized its content:
// its first frame is then the loaded one at its final size, instead of an empty page at the default size followed by
// a resized frame, which costs a second window buffer and a second paint. A load that takes longer than the limit
// paints what the window has by then, well before its loading indicator is due.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

class PaintHold : public QObject {
public:
    static constexpr int kMaxHoldMs = 80;

    explicit PaintHold(QWidget* window, int maxHoldMs = kMaxHoldMs, QObject* parent = nullptr);
    ~PaintHold() override;

    // Only for a hidden window whose updates are on; anything else is left as it is.
    void hold();
    // Paints at once what the window holds; nothing when no hold is on.
    void release();
    // Called once a hold ends, after the window's updates are on again (the window goes on the screen then).
    void setReleaseAction(std::function<void()> action) { m_onRelease = std::move(action); }
    bool isHeld() const { return m_held; }

private:
    QPointer<QWidget> m_window;
    QTimer m_limit;
    bool m_held = false;
    std::function<void()> m_onRelease;
};
