#pragma once
// An injected clock for Qt's animations: while one lives, every QPropertyAnimation of the program moves only when
// the test advances this clock, so a test sees an animation at exactly the moment it names, however loaded the
// machine is.

#include <QAnimationDriver>
#include <QCoreApplication>

namespace glimtest {

class AnimationClock : public QAnimationDriver {
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }

    qint64 elapsed() const override { return m_ms; }

    // Moves animation time on by `ms` in frame-sized steps, delivering what the animations post on the way.
    void advance(int ms)
    {
        const qint64 end = m_ms + ms;
        while (m_ms < end) {
            m_ms = qMin(end, m_ms + 16);
            QAnimationDriver::advance();
            QCoreApplication::processEvents();
        }
    }

private:
    qint64 m_ms = 0;
};

} // namespace glimtest
