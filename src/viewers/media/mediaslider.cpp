/*
 * Extends QSlider with chapter marks, a hover report and a drag that is sampled by a timer. A
 * press starts the drag timer, each tick reports the value under the pointer, and the release
 * stops the timer, reports a last value and then the end. Without a button held, moves over the
 * groove look up the chapter and start a second timer that announces it after 500 ms. The handle's
 * size is a ratio animated between states: 0 disabled, 0.27 at rest, 0.33 hovered, 0.4 pressed.
 */
#include "viewers/media/mediaslider.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVariantAnimation>

namespace {
// Mirrors m_handleRatio as a dynamic property, so code that has only a QWidget can read it;
// whoever changes the field must set both.
const char* const kRatioProperty = "_glim_slider_handle_ratio";
}

MediaSlider::MediaSlider(QWidget* parent) : QSlider(parent), m_handleAnimation(new QVariantAnimation(this))
{
    setOrientation(Qt::Horizontal);
    setSingleStep(1);
    // Without tracking, Qt sends move events only while a button is held, and the hover reports
    // would not come.
    setMouseTracking(true);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(500);
    m_dragTimer.setInterval(50);
    connect(&m_hoverTimer, &QTimer::timeout, this, &MediaSlider::onHoverTimeout);
    connect(&m_dragTimer, &QTimer::timeout, this, &MediaSlider::onDragTick);
    m_handleAnimation->setDuration(150);
    m_handleAnimation->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_handleAnimation, &QVariantAnimation::valueChanged, this, &MediaSlider::onHandleRatioChanged);
    if (!isEnabled())
        m_handleRatio = 0.0;
    setProperty(kRatioProperty, m_handleRatio);
}

MediaSlider::~MediaSlider() = default;

void MediaSlider::setChapters(const QMap<double, QString>& marks)
{
    m_marks = marks;
    update();
}

void MediaSlider::setChapterColor(const QColor& colour)
{
    m_markColor = colour;
}

QRect MediaSlider::grooveRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
}

// Measures from the groove's left edge, and Qt clamps positions outside it to the minimum or
// maximum. With a range of 0 to 1000 and a groove from x = 10 to 210, x = 60 gives 50 of 200, so
// 250.
int MediaSlider::valueAtX(int x) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect g = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - g.x(), g.right() - g.x(), opt.upsideDown);
}

void MediaSlider::animateHandle(double target)
{
    if (!m_handleAnimation)
        return;
    m_handleAnimation->stop();
    // Starting from the current ratio keeps the handle from jumping when one animation cuts off
    // another.
    m_handleAnimation->setStartValue(m_handleRatio);
    m_handleAnimation->setEndValue(isEnabled() ? target : 0.0);
    m_handleAnimation->start();
}

void MediaSlider::onHandleRatioChanged(const QVariant& value)
{
    m_handleRatio = value.toDouble();
    setProperty(kRatioProperty, m_handleRatio);
    update();
}

bool MediaSlider::event(QEvent* e)
{
    // Coming back over the slider during a drag must not shrink the handle from its pressed size.
    if (e->type() == QEvent::Enter && !isSliderDown())
        animateHandle(0.33);
    return QSlider::event(e);
}

void MediaSlider::mousePressEvent(QMouseEvent* e)
{
    QSlider::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    e->accept();
    // QSlider sets this itself only for a press on the handle; event() and leaveEvent() rely on it
    // for a press on the groove too.
    setSliderDown(true);
    emit sigMousePressed(valueAtX(e->position().toPoint().x()));
    m_dragTimer.start();
    animateHandle(0.4);
}

// Reads the global pointer, so the drag goes on outside the widget, and reports every 50 ms even
// while the pointer rests.
void MediaSlider::onDragTick()
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    emit sigMouseDragging(valueAtX(p.x()));
}

void MediaSlider::mouseReleaseEvent(QMouseEvent* e)
{
    QSlider::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    m_dragTimer.stop();
    const QPoint p = e->position().toPoint();
    // The value at the release point goes out before the release signal, since the last tick may
    // be up to 50 ms old.
    emit sigMouseDragging(valueAtX(p.x()));
    emit sigMouseReleased();
    animateHandle(rect().contains(p) ? 0.33 : 0.27);
}

void MediaSlider::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton) {
        QSlider::mouseMoveEvent(e);
        return;
    }
    QSlider::mouseMoveEvent(e);
    if (e->buttons() != Qt::NoButton) {
        m_hoveredChapter.clear();
        return;
    }
    const QPoint pos = e->position().toPoint();
    const QRect g = grooveRect();
    if (!g.contains(pos)) {
        m_hoveredChapter.clear();
        emit sigHoveredLeave();
        return;
    }
    const int v = valueAtX(pos.x());
    QString t;
    if (!m_marks.isEmpty()) {
        bool found = false;
        for (auto it = m_marks.constBegin(); it != m_marks.constEnd(); ++it) {
            // A mark's key is where its chapter ends, so the first mark right of the pointer names
            // the chapter. With marks 0.25 "A" and 1.0 "B" on a groove 400 wide, offset 50 gives
            // "A" (100 > 50) and offset 150 gives "B".
            if (it.key() * g.width() > pos.x() - g.x()) {
                t = it.value();
                found = true;
                break;
            }
        }
        if (!found)
            t = m_marks.last();
    }
    emit sigHoveredPosition(v, t);
    if (m_marks.isEmpty()) {
        m_hoveredChapter.clear();
    } else if (t == m_hoveredChapter) {
        // Moves within one chapter do not restart a running count, so a slowly moving pointer
        // still gets its announcement.
        if (!m_hoverTimer.isActive())
            m_hoverTimer.start();
    } else {
        m_hoverTimer.stop();
        m_hoveredChapter = t;
        m_hoverTimer.start();
    }
}

void MediaSlider::onHoverTimeout()
{
    // Clearing the chapter does not always stop the timer, so a late timeout can arrive with no
    // chapter to announce.
    if (!m_hoveredChapter.isEmpty())
        emit sigChapterHovered(m_hoveredChapter);
}

void MediaSlider::leaveEvent(QEvent* e)
{
    QSlider::leaveEvent(e);
    if (!isSliderDown())
        animateHandle(0.27);
    emit sigHoveredLeave();
}

void MediaSlider::changeEvent(QEvent* e)
{
    QSlider::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        animateHandle(isEnabled() ? 0.27 : 0.0);
}

void MediaSlider::paintEvent(QPaintEvent* e)
{
    QSlider::paintEvent(e);
    if (m_marks.isEmpty())
        return;
    QPainter p(this);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(m_markColor);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect g = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect hd = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int markW = g.height() / 2;
    const int markH = g.height();
    for (auto it = m_marks.constBegin(); it != m_marks.constEnd(); ++it) {
        // A mark at 1.0 is the end of the last chapter, which divides nothing.
        if (it.key() == 1.0)
            continue;
        const QRectF r(g.x() + g.width() * it.key(), g.y(), markW, markH);
        // Marks are painted after the base class has drawn the handle, so one lying inside it
        // would cover it.
        if (hd.contains(r.toRect()))
            continue;
        p.drawRoundedRect(r, markW / 2.0, markW / 2.0);
    }
    p.restore();
}
