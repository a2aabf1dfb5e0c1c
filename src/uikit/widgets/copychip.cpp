/*
 * Runs two independent animations, one for hover and one for the copied feedback, each writing a
 * progress value from 0 to 1 that paintEvent blends with. The feedback steps through
 * feedbackPhase: 0 idle, 1 fading in, 2 holding, 3 fading out. The end of an animation moves it
 * from 1 to 2 and from 3 to 0, and holdTimer moves it from 2 to 3. Hiding the chip resets
 * everything.
 */
#include "uikit/widgets/copychip.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/blendcolor.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

namespace {
// Time for the full way from 0 to 1; a shorter way takes its share of it.
constexpr int kFadeMs = 120;
constexpr int kHoldMs = 900;
constexpr int kFadeOutMs = 150;
} // namespace

CopyChip::CopyChip(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Takes effect because chipSize starts at 0; an equal size would return early and leave font
    // and size unset.
    setChipSize(24);

    hoverAnimation = new QVariantAnimation(this);
    connect(hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hoverProgress = v.toDouble();
        update();
    });

    copiedAnimation = new QVariantAnimation(this);
    connect(copiedAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        copiedProgress = v.toDouble();
        update();
    });
    // Emitted only when an animation reaches its end, not on stop(), so an interrupted fade does
    // not advance the phase.
    connect(copiedAnimation, &QVariantAnimation::finished, this, [this] {
        if (feedbackPhase == 1) {
            copiedProgress = 1;
            feedbackPhase = 2;
            holdTimer->start(kHoldMs);
        } else if (feedbackPhase == 3) {
            copiedProgress = 0;
            feedbackPhase = 0;
            copied = false;
        }
        update();
    });

    holdTimer = new QTimer(this);
    holdTimer->setSingleShot(true);
    holdTimer->setTimerType(Qt::PreciseTimer);
    connect(holdTimer, &QTimer::timeout, this, [this] {
        holdTimer->stop();
        feedbackPhase = 3;
        copiedAnimation->stop();
        copiedAnimation->setStartValue(1.0);
        copiedAnimation->setEndValue(0.0);
        copiedAnimation->setDuration(kFadeOutMs);
        copiedAnimation->start();
    });
}

void CopyChip::setBackgroundColor(const QColor& color)
{
    background = color;
    update();
}

// Until a valid colour is set, the chip follows the parent's Base colour and so blends into its
// surroundings.
QColor CopyChip::backgroundColor() const
{
    if (background.isValid())
        return background;
    const QWidget* p = parentWidget();
    return (p ? p->palette() : palette()).color(QPalette::Base);
}

void CopyChip::setChipSize(int size)
{
    if (size <= 0 || size == chipSize)
        return;
    chipSize = size;
    setFixedSize(size, size);
    // The glyph keeps three quarters of the chip: 18 for 24, 24 for 32.
    setFont(app_theme::iconFont(int(std::lround(size * 18.0 / 24.0))));
    update();
}

QSize CopyChip::sizeHint() const
{
    return QSize(chipSize, chipSize);
}

QSize CopyChip::minimumSizeHint() const
{
    return sizeHint();
}

void CopyChip::showCopied()
{
    copied = true;
    // A repeat during the hold or the fade-out jumps back to the full check mark and restarts the
    // hold, so it does not flicker.
    if (holdTimer->isActive() || feedbackPhase == 2 || feedbackPhase == 3) {
        copiedAnimation->stop();
        copiedProgress = 1;
        feedbackPhase = 2;
        holdTimer->start(kHoldMs);
    } else {
        copiedAnimation->stop();
        holdTimer->stop();
        feedbackPhase = 1;
        copiedAnimation->setStartValue(copiedProgress);
        copiedAnimation->setEndValue(1.0);
        // Only the remaining way is timed: from 0.25 the fade takes 90 ms. The lower bound of 1
        // avoids a zero duration.
        copiedAnimation->setDuration(std::max(1, int(std::lround(kFadeMs * (1 - copiedProgress)))));
        copiedAnimation->start();
    }
    update();
}

// Pressed outranks copied, and copied outranks hovered. The copied state lasts through the
// fade-out, until the phase is back at 0.
int CopyChip::visualState() const
{
    if (isDown())
        return 2;
    if (copied)
        return 3;
    if (hovered)
        return 1;
    return 0;
}

bool CopyChip::isFeedbackActive() const
{
    return copied || copiedProgress > 0;
}

// Starts from the present value, so leaving halfway through the fade turns back without a jump:
// from 0.5 to 0 takes 60 ms.
void CopyChip::animateHover(double target)
{
    hoverAnimation->stop();
    const double distance = std::abs(target - hoverProgress);
    hoverAnimation->setStartValue(hoverProgress);
    hoverAnimation->setEndValue(target);
    hoverAnimation->setDuration(std::max(1, int(std::lround(kFadeMs * distance))));
    hoverAnimation->start();
}

void CopyChip::enterEvent(QEnterEvent* event)
{
    hovered = true;
    animateHover(1.0);
    QAbstractButton::enterEvent(event);
}

void CopyChip::leaveEvent(QEvent* event)
{
    hovered = false;
    animateHover(0.0);
    QAbstractButton::leaveEvent(event);
}

void CopyChip::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, as it sets the down state that the repaint reads.
    QAbstractButton::mousePressEvent(event);
    update();
}

void CopyChip::mouseReleaseEvent(QMouseEvent* event)
{
    QAbstractButton::mouseReleaseEvent(event);
    update();
}

// A chip hidden in mid-feedback comes back idle, with no timer left to change it.
void CopyChip::hideEvent(QHideEvent* event)
{
    hoverAnimation->stop();
    copiedAnimation->stop();
    holdTimer->stop();
    hovered = false;
    copied = false;
    hoverProgress = 0;
    copiedProgress = 0;
    feedbackPhase = 0;
    update();
    QAbstractButton::hideEvent(event);
}

void CopyChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), backgroundColor());

    QColor highlight = Qt::transparent;
    if (!isEnabled())
        highlight = getColor(37);
    else if (isDown())
        highlight = getColor(36);
    else if (hoverProgress > 0)
        highlight = blendColor(getColor(34), getColor(35), hoverProgress);
    if (highlight.alpha() > 0) {
        const double d = app_theme::getWidgetDpr(this);
        p.setPen(Qt::NoPen);
        p.setBrush(highlight);
        p.drawRoundedRect(QRectF(rect()), 4 * d, 4 * d);
    }

    QColor glyph;
    if (!isEnabled())
        glyph = getColor(33);
    else if (isDown())
        glyph = getColor(30);
    else
        glyph = blendColor(getColor(30), getColor(31), hoverProgress);
    p.setFont(font());
    p.setPen(glyph);
    const double t = std::clamp(copiedProgress, 0.0, 1.0);
    // The two glyphs share one place and their opacities add up to 1; a glyph at zero is not
    // drawn.
    if (1 - t > 0) {
        p.save();
        p.setOpacity(1 - t);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString(QChar(0xF001)));
        p.restore();
    }
    if (t > 0) {
        p.save();
        p.setOpacity(t);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString(QChar(0xE91F)));
        p.restore();
    }
}
