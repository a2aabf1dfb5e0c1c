/*
 * Draws and animates one navigation entry and turns mouse input into click and drag signals.
 * Selection and hover each have a progress value from 0 to 1 that a timer moves in fixed steps;
 * paintEvent eases both and derives the fill, the opacity and the bar position from them.
 * Selecting an entry looks up its selected sibling, gives both the same slide direction and starts
 * the two animations together. The header shares the widget but skips selection and hover, and
 * init has to set its text before applyHeaderRatio measures it.
 */
#include "settingsdialog/settingsdlgnavbtn.h"
#include "ui_settingsdlgnavbtn.h"

#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
// Cuts the fraction off instead of rounding: 42 * 1.25 = 52.5 gives 52.
int px(double v)
{
    return static_cast<int>(v);
}

// Judged from the lightness of a theme colour, so no theme number is needed here.
bool darkTheme()
{
    return app_theme::getColor(2).lightness() < 128;
}

// Fast start, slow end: t = 0.5 already gives 1 - 0.0625 = 0.9375.
double easeOutQuart(double t)
{
    const double u = 1.0 - t;
    return 1.0 - u * u * u * u;
}

// Each entry owns at most one timer per animation, reused; a restart drops the previous step first so a reversed
// animation carries on from its current progress.
QTimer* restartTimer(QTimer*& timer, QObject* owner)
{
    if (!timer) {
        timer = new QTimer(owner);
        timer->setInterval(16);
        timer->setTimerType(Qt::PreciseTimer);
    }
    timer->stop();
    // Each start connects a new lambda with its own direction. Without this the old one would keep
    // running and pull the progress the other way.
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    return timer;
}
} // namespace

SettingsDlgNavBtn::SettingsDlgNavBtn(QWidget* parent) : QWidget(parent), ui(new Ui::SettingsDlgNavBtn)
{
    ui->setupUi(this);
}

SettingsDlgNavBtn::~SettingsDlgNavBtn()
{
    delete ui;
}

void SettingsDlgNavBtn::init(const QString& text, int glyph, bool header)
{
    m_header = header;
    ui->horizontalLayout->setSpacing(0);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    if (header) {
        ui->label_text->setText(text);
    } else {
        // The glyph has to fit in one UTF-16 unit; higher bits are cut off by the cast.
        ui->label_icon->setText(QString(QChar(char16_t(glyph))));
        ui->label_text->setText(text);
        // The text colour for the current theme and state, also when the state itself does not change.
        setTextColor(app_theme::getColor(m_selected && darkTheme() ? 50 : 48));
        update();
    }
    ui->label_icon->setAlignment(Qt::AlignCenter);
    ui->label_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SettingsDlgNavBtn::setTextColor(const QColor& color)
{
    // Starting from the application palette keeps the other colour roles in step with the current
    // theme.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void SettingsDlgNavBtn::setSelected(bool selected)
{
    const double target = selected ? 1.0 : 0.0;
    // Both must match: an entry whose state is right but whose progress is still on its way goes
    // on below.
    if (m_selected == selected && m_selectionProgress == target)
        return;
    int direction = 0;
    if (selected && parentWidget() && !m_header && !m_selected) {
        for (SettingsDlgNavBtn* other : parentWidget()->findChildren<SettingsDlgNavBtn*>()) {
            if (other == this || !other->m_selected)
                continue;
            // 1 means the selection moves down, -1 up. With the old entry at y = 0 and this one at
            // y = 42 the direction is 1, and both bars travel downward.
            direction = other->y() < y() ? 1 : -1;
            other->deselectWithDirection(direction);
            break;
        }
    }
    m_selected = selected;
    if (selected) {
        // A selected entry shows no hover fill, and a later deselection should start its hover
        // from zero.
        m_hoverProgress = 0.0;
        if (m_hoverTimer)
            m_hoverTimer->stop();
    } else if (underMouse()) {
        startHoverAnimation(true);
    }
    setTextColor(app_theme::getColor(selected && darkTheme() ? 50 : 48));
    // Nothing would be seen of an animation here, so the progress jumps to its end value.
    if (m_header || !isVisible()) {
        m_selectionProgress = target;
        update();
        return;
    }
    m_slideDirection = direction;
    startSelectionAnimation(selected);
}

// The sibling's half of setSelected. It takes the direction from the caller and does no search of
// its own, so the two entries do not call each other in turn.
void SettingsDlgNavBtn::deselectWithDirection(int direction)
{
    m_selected = false;
    m_slideDirection = direction;
    if (underMouse())
        startHoverAnimation(true);
    setTextColor(app_theme::getColor(48));
    if (!isVisible()) {
        m_selectionProgress = 0.0;
        update();
        return;
    }
    startSelectionAnimation(false);
}

void SettingsDlgNavBtn::startSelectionAnimation(bool toSelected)
{
    QTimer* timer = restartTimer(m_selectionTimer, this);
    connect(timer, &QTimer::timeout, this, [this, toSelected] {
        // Nine ticks of 16 ms, about 144 ms, cover the full range. Clamping lands exactly on 1.0
        // or 0.0, which is why the equality test below can stop the timer.
        m_selectionProgress =
            toSelected ? qMin(1.0, m_selectionProgress + 0.12) : qMax(0.0, m_selectionProgress - 0.12);
        if (m_selectionProgress == (toSelected ? 1.0 : 0.0))
            m_selectionTimer->stop();
        update();
    });
    timer->start();
}

QColor SettingsDlgNavBtn::hoverTextColor(double progress)
{
    const QColor a = app_theme::getColor(48);
    const QColor b = app_theme::getColor(49);
    QColor c;
    c.setRgbF(float(a.redF() + (b.redF() - a.redF()) * progress),
              float(a.greenF() + (b.greenF() - a.greenF()) * progress),
              float(a.blueF() + (b.blueF() - a.blueF()) * progress), 1.0f);
    return c;
}

void SettingsDlgNavBtn::startHoverAnimation(bool toHovered)
{
    // A selected entry has its own colours, so entering or leaving it with the mouse changes
    // nothing.
    if (m_header || m_selected)
        return;
    QTimer* timer = restartTimer(m_hoverTimer, this);
    connect(timer, &QTimer::timeout, this, [this, toHovered] {
        m_hoverProgress = toHovered ? qMin(1.0, m_hoverProgress + 0.15) : qMax(0.0, m_hoverProgress - 0.15);
        if (m_hoverProgress == (toHovered ? 1.0 : 0.0))
            m_hoverTimer->stop();
        if (!m_selected)
            setTextColor(hoverTextColor(m_hoverProgress));
        update();
    });
    timer->start();
}

void SettingsDlgNavBtn::updateTheme(int)
{
    if (m_header)
        return;
    // The hover progress is kept, so a theme change in the middle of a hover recolours the text
    // without a jump.
    if (m_selected)
        setTextColor(app_theme::getColor(darkTheme() ? 50 : 48));
    else
        setTextColor(hoverTextColor(m_hoverProgress));
    update();
}

// For h = 42 and b = 16 the centre is 13 and the lowest top is 26. With direction 1 the new bar
// goes from 0 to 13 as s rises, and the old one from 13 to 26 as its s falls; direction -1 mirrors
// this. Direction 0 keeps the bar centred, so it only fades.
double SettingsDlgNavBtn::indicatorTop(double h, double b, int direction, bool selected, double s)
{
    const double c = (h - b) / 2;
    if (direction > 0)
        return selected ? c * s : c + ((h - b) - c) * (1 - s);
    if (direction < 0)
        return selected ? (h - b) + (c - (h - b)) * s : c * s;
    return c;
}

void SettingsDlgNavBtn::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double s = easeOutQuart(m_selectionProgress);
    const double h = easeOutQuart(m_hoverProgress);
    const QRectF fill = QRectF(rect()).adjusted(8 * m_scale, 2 * m_scale, -8 * m_scale, -2 * m_scale);
    const double radius = 4 * m_scale;
    if (!m_selected && h > 0.01) {
        QColor c = app_theme::getColor(35);
        c.setAlpha(int(c.alpha() * 0.5 * h));
        p.setBrush(c);
        p.drawRoundedRect(fill, radius, radius);
    }
    if (s > 0.01) {
        QColor c = app_theme::getColor(1);
        c.setAlpha(int((darkTheme() ? 30 : 20) * s));
        p.setBrush(c);
        p.drawRoundedRect(fill, radius, radius);
        const double b = 16 * m_scale;
        const double top = indicatorTop(height(), b, m_slideDirection, m_selected, s);
        p.setOpacity(s);
        p.setBrush(app_theme::getColor(1));
        p.drawRoundedRect(QRectF(10 * m_scale, top, 3.5 * m_scale, b), 1.75 * m_scale, 1.75 * m_scale);
    }
    p.end();
    QWidget::paintEvent(event);
}

void SettingsDlgNavBtn::mousePressEvent(QMouseEvent* event)
{
    // The state changes before the signal, so a slot already sees the entry as selected. Any mouse
    // button selects, but only the left one starts a drag.
    if (!m_selected && !m_header) {
        setSelected(true);
        emit sigClicked();
    }
    if (event->button() == Qt::LeftButton && contentsRect().contains(event->position().toPoint())) {
        m_dragAnchor = event->globalPosition().toPoint();
        m_pressed = true;
    }
    QWidget::mousePressEvent(event);
}

void SettingsDlgNavBtn::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void SettingsDlgNavBtn::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed) {
        const QPoint now = event->globalPosition().toPoint();
        // Sends the step since the last event, not the total: from x = 100 to 104 and then 110
        // gives 4 and 6. Global positions stay valid even if the widget itself moves during the
        // drag.
        emit sigMove(now - m_dragAnchor);
        m_dragAnchor = now;
    }
    QWidget::mouseMoveEvent(event);
}

void SettingsDlgNavBtn::enterEvent(QEnterEvent* event)
{
    startHoverAnimation(true);
    QWidget::enterEvent(event);
}

void SettingsDlgNavBtn::leaveEvent(QEvent* event)
{
    startHoverAnimation(false);
    QWidget::leaveEvent(event);
}

void SettingsDlgNavBtn::applyRatio(double scale)
{
    m_scale = scale;
    setFixedHeight(px(42 * scale));
    ui->label_l->setFixedWidth(px(25 * scale));
    QFont& icon = app_theme::iconFont(qMax(1, px(24 * scale)));
    ui->label_icon->setFont(icon);
    ui->label_icon->setFixedSize(icon.pixelSize(), px(42 * scale));
    ui->label_m->setFixedWidth(px(15 * scale));
    QFont text = QApplication::font();
    // A pixel size must be above zero, hence the lower bound for very small ratios.
    text.setPixelSize(qMax(1, px(14 * scale)));
    ui->label_text->setFont(text);
    ui->label_r->setFixedWidth(ui->label_l->minimumWidth());
    update();
}

void SettingsDlgNavBtn::applyHeaderRatio(double scale)
{
    setFixedHeight(px(54 * scale));
    const int l = px(25 * scale), i = px(38 * scale), m = px(15 * scale), rMin = px(8 * scale), rMax = l;
    const int w = px(180 * scale);
    QFont text = QApplication::font();
    text.setPixelSize(qMax(1, px(18 * scale)));
    ui->label_text->setFont(text);
    const int t = QFontMetrics(text).horizontalAdvance(ui->label_text->text());
    int r;
    // At scale 1 the fixed parts take 25 + 38 + 15 + 8 = 86 of 180 pixels, so a title up to 94
    // wide keeps the logo. A title of 90 leaves 12 for the right margin; one of 100 hides logo and
    // gap, and the margin is capped at 25.
    if (l + i + m + t + rMin > w) {
        ui->label_icon->hide();
        ui->label_m->hide();
        r = std::clamp(w - l - t, rMin, rMax);
    } else {
        ui->label_icon->show();
        ui->label_m->show();
        ui->label_icon->setFixedSize(i, i);
        // Scaled from the full-size image each time, so repeated ratio changes do not blur it
        // further.
        ui->label_icon->setPixmap(
            QPixmap(QStringLiteral("://icons/256.png")).scaledToWidth(qMax(1, i), Qt::SmoothTransformation));
        ui->label_m->setFixedWidth(m);
        r = std::clamp(w - l - i - m - t, rMin, rMax);
    }
    ui->label_l->setFixedWidth(l);
    ui->label_r->setFixedWidth(r);
}
