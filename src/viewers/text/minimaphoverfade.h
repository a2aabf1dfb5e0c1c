#pragma once
// The hover fade of the text views' minimaps: the level climbs to 1 while the pointer is over the map and falls back
// to 0 after it left, a tenth per 16 ms tick, then the timer stops.

#include <QBasicTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace glim_text {

class MinimapHoverFade {
public:
    double level() const { return m_level; }

    // Pointer entered (true) or left (false) the owner's widget.
    void setHovered(bool hovered, QObject* owner)
    {
        m_hovered = hovered;
        if (!m_timer.isActive())
            m_timer.start(16, owner);
    }

    // One tick when the event is the fade's own timer; true then (the owner repaints).
    bool step(const QTimerEvent* event)
    {
        if (event->timerId() != m_timer.timerId())
            return false;
        // Kept on whole tenths so the fade ends exactly at its bounds.
        m_level = std::clamp(std::round((m_level + (m_hovered ? 0.1 : -0.1)) * 10) / 10, 0.0, 1.0);
        if ((m_hovered && m_level >= 1.0) || (!m_hovered && m_level <= 0.0))
            m_timer.stop();
        return true;
    }

private:
    bool m_hovered = false;
    double m_level = 0.0;
    QBasicTimer m_timer;
};

} // namespace glim_text
