/*
 * Shows one message at a time in a window centred on a given area. showText stores the text, sizes
 * and places the window, then starts the hide timer and the fade-in; the timer starts the
 * fade-out, whose end hides the window. Hiding by any route passes through hideEvent, which clears
 * the text and owner that showText compares against. sizeHint and paintEvent measure with the same
 * font, margins and line layout and must be changed together, or the text no longer fits its
 * window.
 */
#include "uikit/themes/materialtoast.h"
#include "uikit/themes/themelog.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMaxWidth = 720;
constexpr double kMarginX = 14;
constexpr double kMarginY = 8;
constexpr double kLineGap = 5;
constexpr int kMaxParts = 6;
constexpr int kMaxRows = 10;

// The height is practically unlimited, so only the width decides where the text wraps.
QRectF wrappedRect(const QFontMetricsF& fm, const QString& part, double width)
{
    return fm.boundingRect(QRectF(0, 0, width, 99999), Qt::AlignLeft | Qt::TextWordWrap, part);
}
} // namespace

MaterialToast* MaterialToast::instance()
{
    // Created on first use and deleted by a post routine, which Qt runs while the application
    // object is being destroyed, so the widget does not outlive it.
    static MaterialToast* toast = [] {
        auto* t = new MaterialToast;
        qAddPostRoutine([] { delete instance(); });
        return t;
    }();
    return toast;
}

MaterialToast::MaterialToast(QWidget* parent) : MaterialBubble(Qt::WindowStaysOnTopHint, parent)
{
    fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
    fadeIn->setDuration(160);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeOut = new QPropertyAnimation(this, "windowOpacity", this);
    fadeOut->setDuration(120);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    connect(&hideTimer, &QTimer::timeout, this, [this] {
        // A further timeout during the fade must not start it again from full opacity.
        if (fadeOut->state() != QAbstractAnimation::Running)
            fadeOut->start();
    });
    connect(fadeOut, &QPropertyAnimation::finished, this, &QWidget::hide);
}

void MaterialToast::showToast(const QString& text, QWidget* owner, const QRect& area, int milliseconds)
{
    instance()->showText(text, owner, area, milliseconds);
}

void MaterialToast::hideToast()
{
    instance()->hide();
}

void MaterialToast::showText(const QString& newText, QWidget* newOwner, const QRect& area, int milliseconds)
{
    // Repeating the visible message for the same owner hides it, so a second call works as a
    // toggle. After hiding, the stored text is empty and the same message can be shown again.
    if ((newText == text && newOwner == owner) || milliseconds <= 0) {
        qCDebug(lcToast) << "[toast]" << __FILE__ << __LINE__ << Q_FUNC_INFO << newText << newOwner << milliseconds;
        hide();
        return;
    }
    text = newText;
    owner = newOwner;
    // Stopping an animation early does not emit finished(), so an interrupted fade-out cannot hide
    // the new message.
    fadeIn->stop();
    fadeOut->stop();
    updateGeometry();
    adjustSize();
    resize(sizeHint());
    show();
    raise();
    // Centring needs the final size, so it comes after the resize.
    position = QPoint(area.center().x() - width() / 2, area.center().y() - height() / 2);
    move(position);
    hideTimer.start(milliseconds);
    move(position + QPoint(0, int(4 * ratio())));
    fadeIn->start();
}

QStringList MaterialToast::layoutLines(const QString& text, const QFont& font, int availableWidth)
{
    QStringList parts = text.split(QLatin1Char('\n'));
    if (parts.size() > kMaxParts) {
        parts = parts.mid(0, kMaxParts);
        // The sixth part gives way to the mark: of eight lines, the first five and "..." remain.
        parts[kMaxParts - 1] = QStringLiteral("...");
    }
    const QFontMetricsF fm(font);
    const double lineHeight = fm.height();
    QStringList taken;
    int used = 0;
    for (const QString& part : parts) {
        int rows = 1;
        if (!part.isEmpty()) {
            const double h = wrappedRect(fm, part, availableWidth).height();
            // Wrapped height is turned into rows, rounded up: a height of 45 with lines of 16
            // counts as 3.
            rows = lineHeight > 0 ? std::max(1, int(std::ceil(h / lineHeight))) : 1;
        }
        // The first part is taken whatever its length, so the result is not empty even if that
        // part alone exceeds the row limit.
        if (!taken.isEmpty() && used + rows > kMaxRows) {
            // With 9 rows used and 3 more wanted, "..." still fits as the tenth. With 10 used
            // there is no row left, so the mark replaces the last part, unless that is the only
            // one.
            if (used + 1 > kMaxRows) {
                if (taken.size() > 1)
                    taken.last() = QStringLiteral("...");
            } else {
                taken << QStringLiteral("...");
            }
            break;
        }
        taken << part;
        used += rows;
    }
    return taken;
}

QSize MaterialToast::sizeHint() const
{
    const double r = ratio();
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    const double mx = kMarginX * r, my = kMarginY * r;
    if (!text.contains(QLatin1Char('\n'))) {
        const QSizeF s = fm.size(Qt::TextSingleLine, text);
        // On a single line the cap includes the margins; paintEvent clips what exceeds it.
        const double w = std::min(s.width() + 2 * mx, kMaxWidth * r);
        return QSize(qRound(w), qRound(s.height() + 2 * my));
    }
    const double avail = kMaxWidth * r - 2 * mx;
    const QStringList parts = layoutLines(text, font, int(avail));
    double h = 0, widest = 0;
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            h += fm.height();
        } else {
            const QRectF br = wrappedRect(fm, part, avail);
            h += br.height();
            widest = std::max(widest, br.width());
        }
    }
    // Gaps lie between parts only. Three one-row parts of height 16 at a ratio of 1 need 48 + 2 *
    // 5 + 2 * 8 = 74.
    h += (parts.size() - 1) * kLineGap * r + 2 * my;
    const double w = std::min(widest + 2 * mx, kMaxWidth * r + 2 * mx);
    return QSize(qRound(w), qRound(h));
}

void MaterialToast::paintEvent(QPaintEvent*)
{
    const double r = ratio();
    QPainter p(this);
    p.setOpacity(0.97);
    const QRectF body = paintBubble(p, 29, 0.55);

    const QFont font = textFont();
    p.setFont(font);
    const QRectF area = body.adjusted(kMarginX * r, kMarginY * r, -kMarginX * r, -kMarginY * r);
    if (!text.contains(QLatin1Char('\n'))) {
        // Centred on one line; a text wider than the window is clipped at both ends, never wrapped.
        const QFontMetricsF fm(font);
        const double tw = fm.horizontalAdvance(text);
        const QRectF line(area.center().x() - tw / 2, area.top(), tw, area.height());
        p.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, text);
        return;
    }
    const QFontMetricsF fm(font);
    const double avail = kMaxWidth * r - 2 * kMarginX * r;
    double y = area.top();
    for (const QString& part : layoutLines(text, font, int(avail))) {
        // An empty part draws nothing but still takes one line of height, as in sizeHint.
        double h = fm.height();
        if (!part.isEmpty()) {
            const QRectF measured = wrappedRect(fm, part, avail);
            h = measured.height();
            // The window was sized from the measured width; the half-pixel body inset must not wrap it again.
            const double w = std::max(area.width(), measured.width());
            p.drawText(QRectF(area.center().x() - w / 2, y, w, h), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                       part);
        }
        y += h + kLineGap * r;
    }
}

void MaterialToast::hideEvent(QHideEvent* event)
{
    // An empty text marks the toast as not showing, which the repeat test in showText relies on.
    text.clear();
    owner = nullptr;
    position = QPoint(0, 0);
    QWidget::hideEvent(event);
}
