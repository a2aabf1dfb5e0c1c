/*
 * Draws a round card behind the label's text and drives its drop shadow from an endlessly looping
 * animation. Stopping is deferred: stopAnimation sets m_stopRequested, and the end of the running
 * loop performs the stop and restores the resting shadow. The shadow effect is looked up from the
 * widget each time, so updateDPR can replace it without leaving a stale pointer.
 */
#include "viewers/media/musicnotecard.h"

#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

MusicNoteCard::MusicNoteCard(QWidget* parent) : QLabel(parent), m_glow(new QVariantAnimation(this))
{
    m_glow->setDuration(3000);
    m_glow->setStartValue(0.0);
    m_glow->setEndValue(1.0);
    m_glow->setLoopCount(-1);
    m_glow->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_glow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyPulse(v.toDouble()); });
    // A pulse begins and ends at its weakest point, so stopping at the loop boundary avoids a
    // visible jump.
    connect(m_glow, &QVariantAnimation::currentLoopChanged, this, [this] {
        if (m_stopRequested) {
            m_glow->stop();
            m_stopRequested = false;
            applyRestingShadow();
        }
    });
}

MusicNoteCard::~MusicNoteCard() = default;

QGraphicsDropShadowEffect* MusicNoteCard::shadow() const
{
    return qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
}

bool MusicNoteCard::isAnimating() const
{
    return m_glow->state() == QAbstractAnimation::Running;
}

QColor MusicNoteCard::glowColor() const
{
    // The glow follows the window's activation, read anew at each pulse step.
    const QWidget* w = window();
    const bool active = w && w->isActiveWindow();
    return app_theme::getColor(active ? 1 : 4);
}

void MusicNoteCard::updateDPR(double dpr)
{
    m_dpr = dpr;
    const int n = int(120 * dpr);
    setFixedSize(n, n);
    setFont(app_theme::iconFont(int(74 * dpr)));
    // setGraphicsEffect deletes the effect it replaces.
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setOffset(0, 0);
    setGraphicsEffect(effect);
    // The new effect starts with Qt's default colour and blur, so the resting values are applied
    // at once.
    applyRestingShadow();
}

void MusicNoteCard::updateTheme(int theme)
{
    m_theme = theme;
    applyRestingShadow();
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, app_theme::getColor(1));
    pal.setColor(QPalette::Inactive, QPalette::WindowText, app_theme::getColor(4));
    setPalette(pal);
}

void MusicNoteCard::applyRestingShadow()
{
    QGraphicsDropShadowEffect* effect = shadow();
    if (!effect)
        return;
    const bool dark = m_theme != 0;
    QColor c = glowColor();
    c.setAlpha(dark ? 120 : 80);
    effect->setColor(c);
    effect->setBlurRadius((dark ? 10.0 : 15.0) * m_dpr);
    effect->setOffset(0, 0);
    update();
}

void MusicNoteCard::applyPulse(double t)
{
    QGraphicsDropShadowEffect* effect = shadow();
    if (!effect)
        return;
    const bool dark = m_theme != 0;
    const double angle = t * 2.0 * M_PI;
    // Maps t to a smooth rise and fall: 0 at t = 0, 0.5 at 0.25, 1 at 0.5 and 0 again at 1. At
    // scale 1 in the light theme the blur goes from 15 to 45 and back, the alpha from 80 to 190.
    const double a = (1.0 - std::cos(angle)) / 2.0;
    effect->setBlurRadius((15.0 + 30.0 * a) * (dark ? 0.8 : 1.0) * m_dpr);
    effect->setOffset(std::sin(angle) * 1.5 * m_dpr, -0.8 * a * m_dpr);
    QColor c = glowColor();
    c.setAlpha(dark ? 100 + int(a * 120) : 80 + int(a * 110));
    effect->setColor(c);
    update();
}

void MusicNoteCard::startAnimation()
{
    // Withdraws a stop still waiting for the loop's end, so a quick pause and resume keeps the
    // pulse running.
    m_stopRequested = false;
    if (m_glow->state() != QAbstractAnimation::Running)
        m_glow->start();
}

void MusicNoteCard::stopAnimation()
{
    // The animation stays running, and isAnimating() true, until the current loop ends.
    if (m_glow->state() == QAbstractAnimation::Running)
        m_stopRequested = true;
    else
        applyRestingShadow();
}

void MusicNoteCard::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel paints, because two painters must not be
        // active on one widget.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(app_theme::getColor(24));
        p.setPen(QPen(app_theme::getColor(25), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QLabel::paintEvent(event);
}
