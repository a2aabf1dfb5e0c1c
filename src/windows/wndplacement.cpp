#include "windows/wndplacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

QSize WndPlacement::scaleSize(const QSize& size, double ratio)
{
    return QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
}

QPoint WndPlacement::clampTopLeft(const QRect& wanted, const QRect& unionArea, const QRect& screenArea)
{
    const int x0 = wanted.x(), y0 = wanted.y(), w = wanted.width(), h = wanted.height();
    int x = x0;
    if (x0 <= unionArea.left())
        x = unionArea.left();
    else if (x0 + w > unionArea.x() + unionArea.width())
        x = unionArea.x() + unionArea.width() - w;
    // Wider than every screen together: its left edge stays visible.
    x = qMax(x, unionArea.left());
    int y = y0;
    if (y0 <= screenArea.top())
        y = screenArea.top();
    else if (y0 + h > screenArea.y() + screenArea.height())
        y = screenArea.y() + screenArea.height() - h;
    y = qMax(y, screenArea.top());
    return QPoint(x, y);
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
