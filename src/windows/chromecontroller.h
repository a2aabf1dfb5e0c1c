#pragma once
// When a preview window shows its title bar and control bar. With constant chrome both stay; otherwise they hide
// and a poll of the cursor brings back the one whose band the cursor enters (the band reaches half a bar height
// into the viewer), and hides both when it leaves.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <functional>

class ControlBar;
class QWidget;

class ChromeController : public QObject {
    Q_OBJECT
public:
    enum class Zone { None, TitleBar, ControlBar };

    struct Parts {
        QWidget* titleBar = nullptr;
        ControlBar* controlBar = nullptr;
        QWidget* viewerArea = nullptr; // the page stack the bars lie over
    };

    ChromeController(const Parts& parts, QObject* parent = nullptr);

    // Which band pos lies in: owner is the viewer area on screen, areaSize its size.
    static Zone zoneAt(const QPoint& pos, const QRect& owner, const QSize& areaSize, int barHeight, int titleHeight);

    // Whether the bars stay (the viewer's presentation) and whether polling applies now (a viewer page is shown,
    // no button or resize drag runs): the window answers.
    void setConstant(std::function<bool()> constant) { m_constant = std::move(constant); }
    void setPollAllowed(std::function<bool()> allowed) { m_pollAllowed = std::move(allowed); }
    void setOwnerRect(std::function<QRect()> rect) { m_ownerRect = std::move(rect); }
    // Where the cursor is; tests put their own.
    void setCursorPos(std::function<QPoint()> pos) { m_cursorPos = std::move(pos); }

    bool isConstant() const { return m_constant && m_constant(); }
    // Shows both bars over the viewer (and stops polling).
    void show();
    // Hides both bars.
    void hide();
    // After a viewer is shown: constant chrome shows, otherwise polling starts.
    void apply();
    void stop() { m_timer.stop(); }
    bool isPolling() const { return m_timer.isActive(); }
    // One poll step.
    void poll();

private:
    Parts m_parts;
    QTimer m_timer;
    std::function<bool()> m_constant;
    std::function<bool()> m_pollAllowed;
    std::function<QRect()> m_ownerRect;
    std::function<QPoint()> m_cursorPos;
};
