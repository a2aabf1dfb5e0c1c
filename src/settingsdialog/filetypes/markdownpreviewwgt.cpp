/*
 * Paints a sample of a theme's two colours and fades between pairs. The animation only runs a
 * number from 0 to 1; its handler mixes the start and target pairs into the shown pair, which
 * paintEvent reads. setColors chooses between a fade and an immediate change, depending on whether
 * the widget is visible.
 */
#include "settingsdialog/filetypes/markdownpreviewwgt.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

MarkdownPreviewWgt::MarkdownPreviewWgt(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    m_animation->setDuration(300);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        m_background = interpolateColor(m_startBackground, m_targetBackground, t);
        m_text = interpolateColor(m_startText, m_targetText, t);
        update();
    });
}

bool MarkdownPreviewWgt::isFading() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void MarkdownPreviewWgt::setColors(const QColor& background, const QColor& text)
{
    // A running fade may pass through the requested pair while heading elsewhere, so equality
    // alone isn't enough to return.
    if (m_background == background && m_text == text && !isFading())
        return;
    if (isVisible()) {
        // Stopped first because start() does nothing on a running animation. The new fade begins
        // at the colours now on screen, so changing target midway causes no jump.
        m_animation->stop();
        m_startBackground = m_background;
        m_startText = m_text;
        m_targetBackground = background;
        m_targetText = text;
        m_animation->start();
        return;
    }
    m_animation->stop();
    applyColors(background, text);
}

void MarkdownPreviewWgt::applyColors(const QColor& background, const QColor& text)
{
    m_background = background;
    m_text = text;
    update();
}

void MarkdownPreviewWgt::setBorderColor(const QColor& color)
{
    m_border = color;
    update();
}

void MarkdownPreviewWgt::updateDPR(double ratio)
{
    m_dpr = ratio;
    update();
}

QColor MarkdownPreviewWgt::interpolateColor(const QColor& from, const QColor& to, double t)
{
    // Returns the target itself, free of rounding, so that setColors recognises the pair as
    // already shown after a fade.
    if (t >= 1.0)
        return to;
    auto mix = [t](double a, double b) { return a * (1 - t) + b * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

void MarkdownPreviewWgt::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on pixel centres and keeps it inside the
    // widget.
    const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Every desktop this runs on draws rounded surfaces.
    const double radius = 4 * m_dpr;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, m_background);
    if (m_border.alpha() > 0) {
        p.setPen(QPen(m_border, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    QFont f = font();
    // A widget 31 pixels high has an inset height of 30, giving int(12.6) = 12; small ones stop at
    // 8.
    f.setPixelSize(std::max(8, int(rect.height() * 0.42)));
    p.setFont(f);
    p.setPen(m_text);
    p.drawText(this->rect(), Qt::AlignCenter, QStringLiteral("AaBbCc"));
}
