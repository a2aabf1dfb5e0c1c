#include "windows/wndplacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// The start of a span of `length` kept inside the room [low, low + room): moved in where it leaves at either end, and
// at `low` when it is longer than the room.
int clampSpan(int start, int length, int low, int room)
{
    int s = start;
    if (start <= low)
        s = low;
    else if (start + length > low + room)
        s = low + room - length;
    return qMax(s, low);
}

} // namespace

QSize WndPlacement::scaleSize(const QSize& size, double ratio)
{
    return QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
}

QRect WndPlacement::centeredOn(const QSize& size, const QPoint& center)
{
    QRect r(QPoint(0, 0), size);
    r.moveCenter(center);
    return r;
}

QPoint WndPlacement::clampTopLeft(const QRect& wanted, const QRect& unionArea, const QRect& screenArea)
{
    // Across every screen together, so that a window wider than all of them keeps its left edge visible; down the
    // one screen it is on.
    return QPoint(clampSpan(wanted.x(), wanted.width(), unionArea.left(), unionArea.width()),
                  clampSpan(wanted.y(), wanted.height(), screenArea.top(), screenArea.height()));
}

QPoint WndPlacement::loadedTopLeft(const QRect& wanted, const QPoint& offset, const QRect& unionArea,
                                   const QRect& screenArea)
{
    // The offset comes first: a window moved after clamping could leave the screen at the right or the bottom.
    return clampTopLeft(wanted.translated(offset), unionArea, screenArea);
}

QSize WndPlacement::increasedSize(const QSize& current, const QSize& screen)
{
    QSize n(int(std::lround(current.width() * 1.15)), int(std::lround(current.height() * 1.15)));
    if (n.width() > screen.width() || n.height() > screen.height())
        n = n.scaled(screen, Qt::KeepAspectRatio);
    return n;
}

QSize WndPlacement::decreasedSize(const QSize& current, const QSize& minimum)
{
    QSize n(int(std::lround(current.width() * 0.85)), int(std::lround(current.height() * 0.85)));
    // The step never goes below the minimum the window guards.
    return n.expandedTo(minimum);
}

QRect WndPlacement::correctedKeptRect(const QRect& kept, const QRect& unionArea, bool screenSized,
                                      const QRect& defaultRect, bool* corrected)
{
    const bool outside = !unionArea.contains(kept);
    if (corrected)
        *corrected = outside || screenSized;
    if (!outside && !screenSized)
        return kept;
    if (screenSized)
        return defaultRect;
    QRect d = kept;
    d.moveCenter(defaultRect.center());
    return d;
}

QRect WndPlacement::unionOfAvailableGeometries()
{
    QRect u;
    for (QScreen* s : QGuiApplication::screens())
        u = u.united(s->availableGeometry());
    return u;
}
