#pragma once
// A widget's picture once its first paints and fades are over: three grabs in a row, a frame apart, agree.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace glimtest {

inline QImage settledGrab(QWidget* widget, int timeoutMs = 20000)
{
    QImage last;
    int same = 0;
    // qWaitFor runs the event loop and pauses between two checks, so the grabs lie that far apart.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const QImage now = widget->grab().toImage();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        timeoutMs));
    return last;
}

// The same, for a picture with widgets that never settle (a busy bar, a running animation): their rectangles are
// left out of the comparison, not out of the picture.
inline QImage settledGrabExcept(QWidget* widget, const QList<QWidget*>& moving, int timeoutMs = 20000)
{
    QImage last;
    QImage lastMasked;
    int same = 0;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const QImage now = widget->grab().toImage();
            QImage masked = now;
            {
                // The painter works in the grab's logical coordinates, as the widgets do.
                QPainter p(&masked);
                for (const QWidget* m : moving)
                    if (m && m->isVisible())
                        p.fillRect(QRect(m->mapTo(widget, QPoint(0, 0)), m->size()), Qt::magenta);
            }
            same = masked == lastMasked ? same + 1 : 0;
            lastMasked = masked;
            last = now;
            return same >= 2;
        },
        timeoutMs));
    return last;
}

} // namespace glimtest
