#include "settingsdialog/filetypes/filetabchip.h"

#include "uikit/themes/apptheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

struct ChipColors {
    QColor background, border, label, badgeFill, badgeBorder, badgeText;
};

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

} // namespace

FileTabChip::FileTabChip(QWidget* parent) : HoverTracked(parent)
{
    setFlat(true);
}

void FileTabChip::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

void FileTabChip::updateTheme(int theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

void FileTabChip::updateDPR(double ratio)
{
    if (ratio == m_dpr)
        return;
    m_dpr = ratio;
    updateGeometry();
    update();
}

void FileTabChip::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    update();
}

QFont FileTabChip::badgeFont() const
{
    QFont f = font();
    if (f.pixelSize() > 0)
        f.setPixelSize(qRound(f.pixelSize() * 0.9));
    else if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.9);
    return f;
}

double FileTabChip::badgeWidth() const
{
    const double advance = QFontMetricsF(badgeFont()).horizontalAdvance(QString::number(m_count));
    return std::max(18 * m_dpr, advance + 10 * m_dpr);
}

double FileTabChip::badgePart() const
{
    return m_count >= 0 ? 8 * m_dpr + badgeWidth() : 0.0;
}

double FileTabChip::rightPadding() const
{
    return m_count >= 0 ? 10 * m_dpr : 12 * m_dpr;
}

QSize FileTabChip::sizeHint() const
{
    const double width = 12 * m_dpr + QFontMetricsF(font()).horizontalAdvance(text()) + badgePart() + rightPadding();
    return QSize(qRound(width), qRound(30 * m_dpr));
}

void FileTabChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = m_theme == 1;
    auto themed = [this](int id) { return app_theme::getColorForTheme(id, m_theme); };
    const QColor accent = themed(1);

    const bool hovered = isHovered();
    ChipColors c;
    if (!isEnabled()) {
        c = dark ? ChipColors{themed(37), themed(67), themed(17), themed(18), themed(67), themed(17)}
                 : ChipColors{rgb(249, 250, 251), rgb(229, 231, 235), rgb(156, 163, 175),
                              rgb(243, 244, 246), rgb(229, 231, 235), rgb(156, 163, 175)};
    } else if (isChecked()) {
        QColor tint = accent;
        tint.setAlpha(40);
        c = dark ? ChipColors{tint, accent, accent, themed(5), themed(25), accent}
                 : ChipColors{rgb(243, 248, 255), accent, accent, rgb(243, 244, 246), rgb(229, 231, 235), accent};
    } else if (dark) {
        c = {themed(hovered ? 35 : 34), themed(hovered ? 66 : 65), themed(3), themed(5), themed(25), themed(4)};
    } else {
        c = {hovered ? rgb(249, 250, 251) : rgb(255, 255, 255), hovered ? rgb(209, 213, 219) : rgb(229, 231, 235),
             rgb(55, 65, 81), rgb(243, 244, 246), rgb(229, 231, 235), rgb(107, 114, 128)};
    }
    if (m_muted) {
        const ChipColors muted = dark ? ChipColors{themed(37), themed(67), themed(17), themed(18), themed(67), themed(17)}
                                      : ChipColors{rgb(249, 250, 251), rgb(229, 231, 235), rgb(156, 163, 175),
                                                   rgb(243, 244, 246), rgb(229, 231, 235), rgb(156, 163, 175)};
        if (!isChecked()) {
            c.background = muted.background;
            c.border = muted.border;
        }
        c.label = muted.label;
        c.badgeFill = muted.badgeFill;
        c.badgeBorder = muted.badgeBorder;
        c.badgeText = muted.badgeText;
    }

    const double radius = 4 * m_dpr;
    p.setPen(Qt::NoPen);
    p.setBrush(c.background);
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.border, 1.0));
    p.drawRoundedRect(rect, radius, radius);

    QFont labelFont = font();
    labelFont.setStrikeOut(m_muted);
    const QFontMetricsF lm(labelFont);
    const double labelAdvance = lm.horizontalAdvance(text());
    const double content = 12 * m_dpr + labelAdvance + badgePart() + rightPadding();
    const double offset = std::max(0.0, (rect.width() - content) / 2);
    const double labelX = rect.left() + offset + 12 * m_dpr;
    const double baseline = rect.top() + (rect.height() - lm.height()) / 2 + lm.ascent();
    p.setFont(labelFont);
    p.setPen(c.label);
    p.drawText(QPointF(labelX, baseline), text());

    if (m_count < 0)
        return;
    const double bh = 18 * m_dpr;
    const QRectF badge(labelX + labelAdvance + 8 * m_dpr, rect.top() + (rect.height() - bh) / 2, badgeWidth(), bh);
    p.setPen(QPen(c.badgeBorder, 1.0));
    p.setBrush(c.badgeFill);
    p.drawRoundedRect(badge, bh / 2, bh / 2);
    const QFont bf = badgeFont();
    const QFontMetricsF bm(bf);
    const QString number = QString::number(m_count);
    p.setFont(bf);
    p.setPen(c.badgeText);
    p.drawText(QPointF(badge.left() + (badge.width() - bm.horizontalAdvance(number)) / 2,
                       badge.top() + (bh - bm.height()) / 2 + bm.ascent()),
               number);
}
