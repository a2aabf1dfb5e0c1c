/*
 * Draws progress or a busy animation as eight arcs and fades the widget as that state changes.
 * setValue() and setBusy() switch between the two modes and stop or start the timer that advances
 * the highlight; both go through setShown(). paintEvent() works from the stored state alone.
 */
#include "uikit/widgets/smallprogresswgt.h"

#include "uikit/themes/apptheme.h"
#include "utilities/anihelper.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

SmallProgressWgt::SmallProgressWgt(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hide();
}

void SmallProgressWgt::setValue(int v)
{
    // A repeated value is dropped, except in busy mode, where the call still has to end that mode.
    if (v == ringValue && !ringBusy)
        return;
    ringValue = v;
    ringBusy = false;
    busyTimer.stop();
    // The maximum itself counts as done: with 0 to 100, 99 keeps the ring visible and 100 fades it
    // out.
    setShown(ringMinimum <= v && v < ringMaximum);
    update();
}

void SmallProgressWgt::setRange(int min, int max)
{
    ringMinimum = min;
    ringMaximum = max;
    update();
}

void SmallProgressWgt::setInset(int px)
{
    ringInset = px;
    updateGeometry();
    update();
}

void SmallProgressWgt::setBusy(bool on)
{
    if (on != ringBusy) {
        ringBusy = on;
        if (on) {
            ringValue = ringMinimum;
            if (!busyTimer.isActive())
                busyTimer.start(90, this);
            setShown(true);
        } else {
            busyTimer.stop();
            setShown(false);
        }
    } else if (on) {
        setShown(true);
    }
    update();
}

void SmallProgressWgt::setDark(bool dark)
{
    ringDark = dark;
    update();
}

void SmallProgressWgt::updateDPR(double dpr)
{
    ringDpr = dpr;
    updateGeometry();
    update();
}

QSize SmallProgressWgt::sizeHint() const
{
    // The default inset of 4 gives 4 * 2 + 16 = 24 pixels, or 36 at ratio 1.5.
    const int side = int(std::lround((ringInset * 2 + 16) * ringDpr));
    return QSize(side, side);
}

void SmallProgressWgt::setShown(bool shown)
{
    // Without this check each progress step would start the fade again.
    if (shown == ringShown)
        return;
    ringShown = shown;
    Ani::FadeVisible(this, shown, 150);
}

void SmallProgressWgt::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == busyTimer.timerId()) {
        busyStep = (busyStep + 1) % 8;
        update();
        return;
    }
    QWidget::timerEvent(event);
}

void SmallProgressWgt::paintEvent(QPaintEvent*)
{
    // Also keeps the division by the range below from dividing by zero.
    if (ringMinimum >= ringMaximum)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double r = ringDpr;
    const double w = 1.9 * r;
    const int k = int(ringInset * r + w);
    const QRect ring = rect().adjusted(k, k, -k, -k);
    const QColor track = ringDark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 18);
    const QColor accent = app_theme::getColor(1);
    auto pen = [w](const QColor& c) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin); };
    const double f = std::clamp(double(ringValue - ringMinimum) / double(ringMaximum - ringMinimum), 0.0, 1.0);
    for (int i = 0; i < 8; ++i) {
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. Segment
        // 0 therefore starts at 90 degrees, and the negative span of 37 out of each 45 degrees
        // runs clockwise and leaves a gap.
        const int start = int((90.0 - 45.0 * i) * 16);
        const int span = -37 * 16;
        p.setPen(pen(track));
        p.drawArc(ring, start, span);
        if (ringBusy) {
            QColor c = accent;
            // The segment at busyStep is opaque and the following ones fade by 0.12 each; the
            // seventh would get 0.16 and is held at 0.18.
            const double a = std::clamp(1.0 - 0.12 * ((i - busyStep + 8) % 8), 0.18, 1.0);
            c.setAlphaF(float(a));
            p.setPen(pen(c));
            p.drawArc(ring, start, span);
        } else {
            // At 30 of 100, 8 * f is 2.4: segments 0 and 1 are full, segment 2 is drawn to 0.4 of
            // its span and the rest show the track.
            const double h = std::clamp(8 * f - i, 0.0, 1.0);
            if (h > 0) {
                p.setPen(pen(accent));
                p.drawArc(ring, start, int(-37 * h * 16));
            }
        }
    }
}
