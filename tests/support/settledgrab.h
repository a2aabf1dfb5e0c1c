#pragma once
// A widget's picture once its first paints and fades are over: three grabs in a row, a frame apart, agree.

#include <QImage>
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

} // namespace glimtest
