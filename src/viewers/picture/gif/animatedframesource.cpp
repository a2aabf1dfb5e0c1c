/*
 * Prepares frames for painting and times the playback of an animation. play() restarts m_clock and
 * arms a single-shot timer; onTick() then waits again if it came early, or picks the next frame,
 * hands it to the derived player's showFrame() and arms the timer for the following deadline.
 * m_deadline and m_lastShownAt are both times on that clock, so play() sets them anew whenever it
 * restarts it.
 */
#include "viewers/picture/gif/animatedframesource.h"

#include <QPainter>

#include <algorithm>

namespace {

// Reads the pixels as 32-bit QRgb, so the image must already be in such a format.
bool allOpaque(const QImage& premultiplied)
{
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

} // namespace

QImage glim_image::anim::screenReady(QImage frame)
{
    if (frame.isNull() || frame.format() == QImage::Format_RGB32)
        return frame;
    QImage out = std::move(frame);
    out.convertTo(QImage::Format_ARGB32_Premultiplied);
    // With every alpha at 255 the premultiplied bytes mean the same in RGB32, so changing the
    // label is enough.
    if (allOpaque(out))
        out.reinterpretAsFormat(QImage::Format_RGB32);
    return out;
}

QImage glim_image::anim::FrameBuffers::screenReadyCopy(const QImage& frame)
{
    if (frame.isNull())
        return {};
    int free = -1;
    for (int i = 0; i < 2 && free < 0; ++i) {
        const QImage& slot = m_slots[i];
        // A slot still shared with a frame returned earlier is not detached, and writing to it
        // would force a copy.
        if (!slot.isNull() && slot.size() == frame.size() && slot.isDetached())
            free = i;
    }
    if (free < 0) {
        free = 1 - m_last;
        m_slots[free] = QImage(frame.size(), QImage::Format_ARGB32_Premultiplied);
        if (m_slots[free].isNull())
            return screenReady(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    m_last = free;
    QImage& slot = m_slots[free];
    slot.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied); // held by nothing else: no copy
    {
        QPainter painter(&slot);
        // Source mode replaces the slot's old pixels; blending would let them show through
        // transparent ones.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, frame);
    }
    if (allOpaque(slot))
        slot.reinterpretAsFormat(QImage::Format_RGB32);
    return slot;
}

void glim_image::anim::FrameBuffers::clear()
{
    m_slots[0] = QImage();
    m_slots[1] = QImage();
}

int glim_image::anim::minShownIntervalMs(const QSize& canvas)
{
    // 4096 x 4096 gives 16777216 * 1000 / 160000000 = 104 ms, and 100 x 100 gives 0.
    const qint64 pixels = qint64(std::max(0, canvas.width())) * std::max(0, canvas.height());
    return int(pixels * 1000 / kShownPixelsPerSecond);
}

AnimatedPlayerBase::AnimatedPlayerBase(QObject* parent) : AnimatedFrameSource(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimatedPlayerBase::onTick);
}

void AnimatedPlayerBase::startFrameTimer(int ms)
{
    m_timer.start(std::max(0, ms));
}

void AnimatedPlayerBase::finishPlayback()
{
    m_playing = false;
    m_ended = true;
    m_timer.stop();
    emit sigStateChanged(false);
}

void AnimatedPlayerBase::resetPlayback()
{
    m_timer.stop();
    m_playing = false;
    m_ended = false;
    m_data.clear();
    m_deadline = 0;
    m_currentIndex = -1;
    m_frameCount = 0;
    m_loopCount = 1;
    m_completedLoops = 0;
    m_currentImage = QImage();
    m_hasTransparency = false;
    m_lastShownAt = -1;
}

void AnimatedPlayerBase::play()
{
    if (!isLoaded() || m_frameCount < 2 || m_playing)
        return;
    if (m_ended) {
        m_ended = false;
        m_completedLoops = 0;
        if (!restartAtFirstFrame())
            return;
    }
    // The current frame gets its whole delay again, even when it was paused halfway.
    const int d = frameDelay(m_currentIndex);
    m_playing = true;
    m_clock.restart();
    m_lastShownAt = -1;
    m_deadline = d;
    emit sigStateChanged(true);
    startFrameTimer(d);
}

void AnimatedPlayerBase::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_timer.stop();
    emit sigStateChanged(false);
}

void AnimatedPlayerBase::onTick()
{
    if (!isLoaded() || !m_playing)
        return;
    const qint64 now = m_clock.elapsed();
    if (now < m_deadline) {
        startFrameTimer(int(m_deadline - now));
        return;
    }
    // Not sooner after the last frame handed on than its canvas allows.
    const qint64 earliest = m_lastShownAt < 0 ? now : m_lastShownAt + glim_image::anim::minShownIntervalMs(frameSize());
    if (now < earliest) {
        startFrameTimer(int(earliest - now));
        return;
    }
    // The frame after `index`, counting a loop at the end; -1 when the last loop is over.
    const auto after = [this](int index) {
        if (index + 1 < m_frameCount)
            return index + 1;
        // With m_loopCount 3, the third time the last frame is left gives -1; a count of zero or
        // less loops forever.
        ++m_completedLoops;
        return m_loopCount > 0 && m_completedLoops >= m_loopCount ? -1 : 0;
    };
    // Called after the early returns because it counts loops: a tick that only waits again must
    // not count one.
    int next = after(m_currentIndex);
    if (next < 0) {
        finishPlayback();
        return;
    }
    // Frames whose whole time has passed meanwhile are passed over, never handed on.
    for (int passed = 0; passed < m_frameCount && m_deadline + frameDelay(next) <= now && next + 1 < m_frameCount;
         ++passed) {
        // With m_deadline 100, 40 ms delays and now 190, two frames are passed over and m_deadline
        // becomes 180. The last frame of a loop is never passed over.
        m_deadline += frameDelay(next);
        ++next;
    }
    if (!showFrame(next)) {
        finishPlayback();
        return;
    }
    m_lastShownAt = now;
    // Asked again after showFrame(), since a player may learn a frame's delay only by reading it.
    m_deadline += frameDelay(next);
    // Lag left over is dropped, not made up by a burst of frames.
    if (m_deadline <= now)
        m_deadline = now;
    // Reads the clock anew so that the time showFrame() took comes off the wait.
    startFrameTimer(int(m_deadline - m_clock.elapsed()));
}

void AnimatedPlayerBase::jumpToFrame(int index)
{
    if (!isLoaded() || index < 0 || index >= m_frameCount || index == m_currentIndex)
        return;
    if (!showFrame(index))
        return;
    if (m_playing) {
        const int d = frameDelay(index);
        m_deadline = m_clock.elapsed() + d;
        startFrameTimer(d);
    }
}

void AnimatedPlayerBase::step(int delta)
{
    const int n = frameCount();
    if (n < 2 || delta == 0)
        return;
    const int base = std::max(currentIndex(), 0);
    // The remainder keeps its sign in C++: from frame 1 of 5, a delta of -3 gives -2, then 3.
    int target = (base + delta) % n;
    if (target < 0)
        target += n;
    jumpToFrame(target);
}
