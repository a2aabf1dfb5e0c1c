/*
 * Builds a frameless popup whose controls report user input through signals, while setVolume and
 * setMuted write the model's state back without emitting them. Sizes are derived from m_dpr, so
 * updateDPR runs once in the constructor and again whenever the scale changes. popupAt places the
 * finished size next to an anchor widget and shows it.
 */
#include "viewers/media/mediavolumesliderpopup.h"

#include "uikit/themes/apptheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

#include <cmath>

MediaVolumeSliderPopup::MediaVolumeSliderPopup(const QString& unmutedText, const QString& mutedText, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_button(new QToolButton(this)), m_label(new QLabel(this)), m_slider(new QSlider(Qt::Horizontal, this)),
      m_layout(new QHBoxLayout(this)), m_unmutedText(unmutedText), m_mutedText(mutedText)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_button->setAutoRaise(true);
    m_button->setCheckable(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setText(m_unmutedText);
    m_label->setAlignment(Qt::AlignCenter);
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(5);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(m_button, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_slider, 1, Qt::AlignVCenter);
    m_layout->addWidget(m_label, 0, Qt::AlignVCenter);
    // The click only asks for a change. The checkable button has already flipped its own check
    // state here, and setMuted later sets icon and check state from the real mute state.
    connect(m_button, &QToolButton::clicked, this, [this] { emit sigMuteToggled(); });
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        m_label->setText(QStringLiteral("%1%").arg(v));
        emit sigVolumeChanged(float(v) / 100.0f);
    });
    updateDPR(1.0);
}

MediaVolumeSliderPopup::~MediaVolumeSliderPopup() = default;

int MediaVolumeSliderPopup::scaled(double n) const
{
    return int(std::lround(n * m_dpr));
}

void MediaVolumeSliderPopup::updateDPR(double dpr)
{
    // A zero or negative factor would collapse the fixed sizes, so the previous scale is kept.
    if (dpr <= 0)
        return;
    m_dpr = dpr;
    setFixedSize(scaled(200), scaled(46));
    QFont lf = m_label->font();
    lf.setPixelSize(scaled(14));
    lf.setBold(true);
    m_label->setFont(lf);
    // Reserves room for the widest text, so the slider does not change its length between "5%" and
    // "100%".
    m_label->setFixedWidth(QFontMetrics(lf).horizontalAdvance(QStringLiteral("100%")));
    m_button->setFixedSize(scaled(30), scaled(30));
    m_button->setFont(app_theme::iconFont(scaled(22)));
    m_layout->setContentsMargins(scaled(10), scaled(8), scaled(10), scaled(8));
    m_layout->setSpacing(scaled(8));
}

void MediaVolumeSliderPopup::setVolume(float volume)
{
    const int p = qBound(0, int(std::lround(double(volume) * 100.0)), 100);
    // The label is written directly because the blocked slider will not run the valueChanged
    // handler that normally does it.
    m_label->setText(QStringLiteral("%1%").arg(p));
    // Without the block, a volume of 0.456 would become 46 on the slider and be sent back out as
    // 0.46.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(p);
}

void MediaVolumeSliderPopup::setMuted(bool muted)
{
    m_button->setText(muted ? m_mutedText : m_unmutedText);
    m_button->setChecked(muted);
}

void MediaVolumeSliderPopup::popupAt(QWidget* anchor)
{
    if (!anchor)
        return;
    // Qt gives the same geometry the native queries would: the anchor on screen, the window's client area and the
    // work area of the window's screen.
    QWidget* window = anchor->window();
    const QPoint anchorTopLeft = anchor->mapToGlobal(QPoint(0, 0));
    const QRect a(anchorTopLeft, anchor->size());
    const QRect client(window->mapToGlobal(QPoint(0, 0)), window->size());
    QScreen* screen = window->screen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    const int gap = scaled(4);
    const int margin = scaled(10);
    // Right edges line up and the popup sits above the anchor: an anchor at x 900, 40 wide, with a
    // popup 200 wide gives x 740.
    int x = a.x() + a.width() - width();
    int y = a.y() - height() - gap;
    if (!client.isEmpty()) {
        x = qMax(x, client.x() + margin);
        y = qMax(y, client.y() + margin);
    }
    if (!work.isEmpty()) {
        // Runs after the window margin so that the screen limit wins. QRect::right() is the last
        // pixel inside, hence the + 1: for a work area 1920 wide starting at 0, the largest x is
        // 1919 - 200 + 1 = 1720.
        x = qMax(work.left(), qMin(x, work.right() - width() + 1));
        y = qMax(work.top(), qMin(y, work.bottom() - height() + 1));
    }
    move(x, y);
    show();
    raise();
}

void MediaVolumeSliderPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = scaled(1);
    QColor outline = app_theme::getColor(29);
    outline.setAlphaF(outline.alphaF() * 0.55f);
    p.setPen(QPen(outline, w));
    p.setBrush(app_theme::getColor(27));
    p.drawRoundedRect(rect().adjusted(w, w, -w, -w), scaled(8), scaled(8));
}
