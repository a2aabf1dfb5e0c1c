/*
 * Paints a push button as its own progress bar: setProgress() stores the percentage and asks for a
 * repaint, and paintEvent() then leaves the drawing to the style or lays background, fill, hover
 * tint, border and text over each other in that order.
 */
#include "settingsdialog/capability/progressbutton.h"

#include "uikit/themes/apptheme.h"

#include <QPainter>
#include <QPainterPath>

ProgressButton::ProgressButton(QWidget* parent) : HoverTracked(parent) {}

void ProgressButton::setProgress(int percent)
{
    m_progress = percent;
    update();
}

void ProgressButton::paintEvent(QPaintEvent* event)
{
    // The initial -1 ends here; 0 does not, and draws an empty bar.
    if (m_progress < 0 || m_progress > 100) {
        QPushButton::paintEvent(event);
        return;
    }
    const QColor fill = app_theme::getColorForTheme(1, m_theme);
    const QColor background = app_theme::getColorForTheme(34, m_theme);
    const QColor border = app_theme::getColorForTheme(25, m_theme);
    const QColor textColor = app_theme::getColorForTheme(3, m_theme);
    // Half a pixel in on each side, so that the 1-pixel border stays within the widget and falls
    // on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 4 * m_dpr;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(r, radius, radius, Qt::AbsoluteSize);
    if (m_progress > 0) {
        // restore() drops the clip again, which would otherwise cut off the outer half of the
        // border.
        p.save();
        QPainterPath outline;
        outline.addRoundedRect(r, radius, radius, Qt::AbsoluteSize);
        p.setClipPath(outline);
        // Square at its right end: only the outline's rounding clips it.
        p.fillRect(QRectF(r.left(), r.top(), r.width() * m_progress / 100.0, r.height()), fill);
        p.restore();
    }
    if (isHovered()) {
        QColor overlay = app_theme::getColorForTheme(35, m_theme);
        overlay.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(r, radius, radius, Qt::AbsoluteSize);
    }
    p.setPen(QPen(border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius, Qt::AbsoluteSize);
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}
