/*
 * Shows the volume as text in a box that goes through three stages: full opacity, a wait on the
 * hide timer, then a fade that ends in hide(). showVolume can interrupt any stage and starts again
 * from full opacity. The timer, the animation and the painting share m_opacity.
 */
#include "viewers/media/mediavolumeosd.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

MediaVolumeOsd::MediaVolumeOsd(QWidget* parent)
    : QWidget(parent), m_hideTimer(new QTimer(this)), m_fade(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    setFont(f);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        m_fade->stop();
        // Fades from the opacity currently on screen, so the box does not jump before it
        // disappears.
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(0.0);
        m_fade->setDuration(300);
        m_fade->start();
    });
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_opacity <= 0.01)
            hide();
    });
    hide();
}

MediaVolumeOsd::~MediaVolumeOsd() = default;

void MediaVolumeOsd::showVolume(float volume, bool muted)
{
    m_hideTimer->stop();
    m_fade->stop();
    m_opacity = 1.0;
    if (muted || volume <= 0.0001f)
        m_text = QStringLiteral("\U0001F507  0%");
    else
        m_text = QStringLiteral("\U0001F50A  %1%").arg(qRound(double(volume) * 100.0));
    const QFontMetrics fm(font());
    // The text decides the size above a minimum: a text 100 wide gives 136, one 60 wide gives the
    // minimum of 110.
    resize(qMax(fm.horizontalAdvance(m_text) + 36, 110), qMax(fm.height() + 20, 44));
    // Must follow resize(), since centring reads the new width and height.
    centerInParent();
    show();
    raise();
    update();
    m_hideTimer->start(1000);
}

void MediaVolumeOsd::centerInParent()
{
    if (QWidget* p = parentWidget())
        move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void MediaVolumeOsd::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0.001)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 190));
    p.drawRoundedRect(rect(), 10, 10);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
