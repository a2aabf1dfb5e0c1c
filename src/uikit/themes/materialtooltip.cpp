/*
 * Shows a short text near a requested point, moved as needed to stay on the screen. showText
 * stores the text, sizes the window from sizeHint, places it and paints it at once; a timeout, a
 * mouse press or hideText hides it, and hideEvent then clears the text and owner. sizeHint and
 * paintEvent split the text at the same line breaks and use the same spacing, so a change to one
 * needs the same change in the other.
 */
#include "uikit/themes/materialtooltip.h"
#include "uikit/themes/themelog.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMarginX = 8;
constexpr double kMarginY = 6;
constexpr double kLineGap = 4;
} // namespace

MaterialToolTip* MaterialToolTip::instance()
{
    static MaterialToolTip* tip = [] {
        auto* t = new MaterialToolTip;
        qAddPostRoutine([] { delete instance(); });
        return t;
    }();
    return tip;
}

MaterialToolTip::MaterialToolTip(QWidget* parent) : MaterialBubble({}, parent)
{
    connect(&hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void MaterialToolTip::showTextAt(const QPoint& position, const QString& text, QWidget* owner, int milliseconds)
{
    // The offset is added only here; showText takes its position as given.
    instance()->showText(position + QPoint(8, 10), text, owner, milliseconds);
}

void MaterialToolTip::hideText()
{
    instance()->hide();
}

QPoint MaterialToolTip::placeWithin(const QPoint& position, const QSize& size, const QRect& A)
{
    // The upper limit is applied first, so a tooltip larger than the area keeps its left and top
    // edges visible. In an area from 0 to 1919, a width of 200 requested at 1800 moves to 1919 -
    // 200 + 1 = 1720.
    const int x = std::max(A.left(), std::min(position.x(), A.right() - size.width() + 1));
    const int y = std::max(A.top(), std::min(position.y(), A.bottom() - size.height() + 1));
    return QPoint(x, y);
}

void MaterialToolTip::showText(const QPoint& position, const QString& newText, QWidget* newOwner, int milliseconds)
{
    if (newText.isEmpty()) {
        qCDebug(lcTooltip) << "[tooltip]" << __FILE__ << __LINE__ << Q_FUNC_INFO;
        hide();
        return;
    }
    text = newText;
    owner = newOwner;
    // A timeout left from the previous text would otherwise hide the new one early. Without a
    // positive duration no new timeout is started.
    hideTimer.stop();
    updateGeometry();
    resize(sizeHint());
    // A point outside all screens falls back to the cursor's screen, then to the primary one.
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    move(screen ? placeWithin(position, size(), screen->availableGeometry()) : position);
    show();
    repaint();
    if (milliseconds > 0)
        hideTimer.start(milliseconds);
}

QSize MaterialToolTip::sizeHint() const
{
    const double r = ratio();
    const QFontMetricsF fm(textFont());
    if (!text.contains(QLatin1Char('\n'))) {
        const QSizeF s = fm.size(Qt::TextSingleLine, text);
        return QSize(qRound(s.width() + 2 * kMarginX * r), qRound(s.height() + 2 * kMarginY * r));
    }
    const QStringList parts = text.split(QLatin1Char('\n'));
    double widest = 0;
    for (const QString& part : parts)
        widest = std::max(widest, fm.horizontalAdvance(part));
    // Three lines of height 15 at a ratio of 1 need 45 + 2 * 4 + 2 * 6 = 65.
    const double h = parts.size() * fm.height() + (parts.size() - 1) * kLineGap * r + 2 * kMarginY * r;
    return QSize(qRound(widest + 2 * kMarginX * r), qRound(h));
}

void MaterialToolTip::mousePressEvent(QMouseEvent*)
{
    hide();
}

void MaterialToolTip::paintEvent(QPaintEvent*)
{
    const double r = ratio();
    QPainter p(this);
    const QRectF body = paintBubble(p, 25, 0.9);
    p.setFont(textFont());
    if (!text.contains(QLatin1Char('\n'))) {
        p.drawText(body.adjusted(kMarginX * r, kMarginY * r, -kMarginX * r, -kMarginY * r),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    const double lh = p.fontMetrics().height();
    double y = body.top() + kMarginY * r;
    for (const QString& part : text.split(QLatin1Char('\n'))) {
        // The 16 here is twice kMarginX and has to follow it if that margin changes.
        p.drawText(QRectF(body.left() + kMarginX * r, y, body.width() - 16 * r, lh), Qt::AlignLeft | Qt::TextSingleLine,
                   part);
        y += lh + kLineGap * r;
    }
}

void MaterialToolTip::hideEvent(QHideEvent* event)
{
    text.clear();
    owner = nullptr;
    QWidget::hideEvent(event);
}
