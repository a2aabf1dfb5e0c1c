#pragma once
// Wheel turns as scroll-bar steps, shared by the picture views and the text views that scroll their bars by hand.
// Shift turns a vertical wheel into horizontal scrolling; Alt makes either wheel scroll vertically.

#include <QDeadlineTimer>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// 0 for no event; Alt without Shift: 0; without Shift: x; with Shift: y, or x when y is 0.
inline int wheelDeltaHorizontal(const QWheelEvent* event)
{
    if (!event)
        return 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const QPoint d = event->angleDelta();
    if (!(mods & Qt::ShiftModifier))
        return (mods & Qt::AltModifier) ? 0 : d.x();
    return d.y() != 0 ? d.y() : d.x();
}

// 0 for no event; with Shift: 0; without Alt: y; with Alt: y, or x when y is 0.
inline int wheelDeltaVertical(const QWheelEvent* event)
{
    if (!event)
        return 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier)
        return 0;
    const QPoint d = event->angleDelta();
    if (!(mods & Qt::AltModifier))
        return d.y();
    return d.y() != 0 ? d.y() : d.x();
}

// Three single steps per notch of 120, and at least one step in the delta's direction.
inline int wheelDeltaToScrollStep(int delta, int singleStep)
{
    if (delta == 0)
        return 0;
    const int step = int(std::lround(delta / 120.0 * 3 * singleStep));
    if (step != 0)
        return step;
    return delta > 0 ? 1 : -1;
}

inline bool scrollBarByWheelHorizontal(QScrollBar* bar, const QWheelEvent* event)
{
    const int delta = wheelDeltaHorizontal(event);
    if (!bar || !bar->isVisible() || delta == 0)
        return false;
    bar->setValue(bar->value() - wheelDeltaToScrollStep(delta, bar->singleStep()));
    return true;
}

inline bool scrollBarByWheelVertical(QScrollBar* bar, const QWheelEvent* event)
{
    const int delta = wheelDeltaVertical(event);
    if (!bar || !bar->isVisible() || delta == 0)
        return false;
    bar->setValue(bar->value() - wheelDeltaToScrollStep(delta, bar->singleStep()));
    return true;
}

// Touchpads, touch screens and smooth-scrolling wheels send small or pixel deltas; whole notches within 150 ms of
// such an event belong to the same gesture. `nowMs` is a monotonic millisecond clock.
inline bool isHighResolutionWheel(quint64& lastHighResTick, const QWheelEvent* event, quint64 nowMs)
{
    if (!event)
        return false;
    if (!event->pixelDelta().isNull() || event->phase() != Qt::NoScrollPhase ||
        event->source() == Qt::MouseEventSynthesizedBySystem)
        return true;
    if (const QPointingDevice* dev = event->pointingDevice()) {
        if (dev->type() == QInputDevice::DeviceType::TouchPad || dev->type() == QInputDevice::DeviceType::TouchScreen ||
            dev->pointerType() == QPointingDevice::PointerType::Finger)
            return true;
    }
    const QPoint d = event->angleDelta();
    const bool fractional = (d.y() != 0 && std::abs(d.y()) < 120) || (d.x() != 0 && std::abs(d.x()) < 120);
    if (fractional) {
        lastHighResTick = nowMs;
        return true;
    }
    return lastHighResTick != 0 && nowMs - lastHighResTick < 150;
}

inline bool isHighResolutionWheel(quint64& lastHighResTick, const QWheelEvent* event)
{
    return isHighResolutionWheel(lastHighResTick, event, quint64(QDeadlineTimer::current().deadline()));
}

// Ctrl zooms one step per 30 units at most (fractions below); a plain wheel one step per notch.
inline double wheelZoomExponent(int delta, bool ctrl)
{
    if (delta == 0)
        return 0.0;
    if (ctrl)
        return std::clamp(delta / 30.0, -1.0, 1.0);
    return delta / 120.0;
}
