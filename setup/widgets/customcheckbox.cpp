#include "customcheckbox.h"

#include "setup/setupprofile.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

CustomCheckBox::CustomCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    m_progress = isChecked() ? 1 : 0;
}

QSize CustomCheckBox::sizeHint() const
{
    const QSize base = QCheckBox::sizeHint();
    return {QFontMetrics(font()).horizontalAdvance(text()) + 38, std::max(base.height(), 24)};
}

bool CustomCheckBox::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QCheckBox::event(e);
}

void CustomCheckBox::startAnimationIfNeeded()
{
    const double target = isChecked() ? 1 : 0;
    if (std::abs(m_progress - target) <= 0.01)
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &CustomCheckBox::onTimerTimeout);
    }
    if (!m_timer->isActive())
        m_timer->start(16);
}

void CustomCheckBox::onTimerTimeout()
{
    const double target = isChecked() ? 1 : 0;
    if (std::abs(m_progress - target) > 0.005) {
        const double stepSize = 16.0 / 150.0;
        m_progress =
            target > m_progress ? std::min(target, m_progress + stepSize) : std::max(target, m_progress - stepSize);
        update();
    } else {
        m_progress = target;
        update();
        m_timer->stop();
    }
}

void CustomCheckBox::paintEvent(QPaintEvent*)
{
    startAnimationIfNeeded();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(2, (height() - 16) / 2, 16, 16);
    QPainterPath outline;
    outline.addRoundedRect(box, 3, 3, Qt::AbsoluteSize);
    QColor border(189, 193, 198);
    QColor fill = Qt::transparent;
    QColor accent = QColor::fromString(QLatin1String(glim_setup::profile::kAccentColor));
    if (!isEnabled()) {
        border = QColor(218, 223, 226);
        fill = isChecked() ? QColor(218, 223, 226) : QColor(Qt::transparent);
        accent = QColor(161, 168, 173);
    } else if (isDown()) {
        border = accent;
        fill = QColor(232, 240, 254);
    } else if (underMouse()) {
        border = accent;
        fill = QColor(241, 243, 244);
    }
    const double e = std::pow(m_progress - 1, 3) + 1;
    if (fill != QColor(Qt::transparent))
        p.fillPath(outline, fill);
    if (e > 0.01) {
        QColor a = accent;
        a.setAlphaF(a.alphaF() * e);
        p.fillPath(outline, a);
    }
    QColor stroke = border;
    if (e > 0.01 && isEnabled()) {
        auto mix = [e](int to, int from) { return int((to - from) * e + from); };
        stroke = QColor(mix(accent.red(), border.red()), mix(accent.green(), border.green()),
                        mix(accent.blue(), border.blue()), mix(accent.alpha(), border.alpha()));
    }
    p.strokePath(outline, QPen(stroke, 1.05 + 0.1 * e));
    if (e > 0.01) {
        const QPointF p1(box.left() + 4, box.top() + 8), p2(box.left() + 7.2, box.top() + 12),
            p3(box.left() + 12.8, box.top() + 4.8);
        const double a = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        const double b = std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
        const double d = (a + b) * e;
        QPainterPath mark(p1);
        if (d <= a) {
            mark.lineTo(p1 + (d / a) * (p2 - p1));
        } else {
            mark.lineTo(p2);
            mark.lineTo(p2 + ((d - a) / b) * (p3 - p2));
        }
        QColor markColor = isEnabled() ? QColor(Qt::white) : QColor(161, 168, 173);
        markColor.setAlphaF(markColor.alphaF() * e);
        p.strokePath(mark, QPen(markColor, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : QColor(154, 160, 166));
    p.setFont(font());
    p.drawText(QRect(26, 0, width() - 26, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
