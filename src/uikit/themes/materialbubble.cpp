/*
 * Prepares the bubble window and gives subclasses its scaled font and painted body. Both take
 * their scale from ratio() at each call, so they follow the current owner. The hide timer is only
 * set up here, not started.
 */
#include "uikit/themes/materialbubble.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

MaterialBubble::MaterialBubble(Qt::WindowFlags extraFlags, QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | extraFlags);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Owned and named, so a test can see whether a hide is pending.
    hideTimer.setParent(this);
    hideTimer.setObjectName(QStringLiteral("_hide_timer"));
    hideTimer.setSingleShot(true);
}

double MaterialBubble::ratio() const
{
    // The owner is held by a QPointer, so one that has been destroyed counts as none.
    return owner ? app_theme::getWidgetDpr(owner) : 1.0;
}

QFont MaterialBubble::bubbleFont(int pixelSize) const
{
    QFont f = QApplication::font();
    // A 13 pixel font at ratio 1.25 gives int(16.25) = 16; the floor of 1 is there because Qt
    // rejects a pixel size of 0.
    f.setPixelSize(std::max(1, int(pixelSize * ratio())));
    return f;
}

QRectF MaterialBubble::paintBubble(QPainter& painter, int borderColorId, double borderAlpha) const
{
    const double r = ratio();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = app_theme::getColor(borderColorId);
    border.setAlphaF(float(border.alphaF() * borderAlpha));
    painter.setBrush(app_theme::getColor(27));
    painter.setPen(border);
    if (isPreWindows11)
        painter.drawRect(body);
    else
        painter.drawRoundedRect(body, 4 * r, 4 * r);
    painter.setPen(app_theme::getColor(28));
    return body;
}
