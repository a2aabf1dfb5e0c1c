#include "viewers/text/truncationbadge.h"

#include "viewers/text/texthighlighting.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glim_text {

QString truncationBadgeText(qint64 omittedBytes)
{
    if (omittedBytes < 1024)
        return QStringLiteral("\u2026 %1 B").arg(omittedBytes);
    return QStringLiteral("\u2026 %1 KB").arg(double(omittedBytes) / 1024.0, 0, 'f', 1);
}

QFont truncationBadgeFont(const QFont& font)
{
    QFont f(font);
    if (font.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * 0.85))));
    else
        f.setPointSizeF(std::max(1.0, font.pointSizeF() * 0.85));
    return f;
}

double truncationBadgeReserve(qint64 omittedBytes, double scale, const QFont& font)
{
    const QFontMetricsF fm(truncationBadgeFont(font));
    return fm.horizontalAdvance(truncationBadgeText(omittedBytes)) + 18.0 * scale;
}

QRectF truncationBadgeRect(QPointF textEnd, double lineHeight, double scale, const QFont& font, qint64 omittedBytes,
                           double viewportWidth)
{
    const QFont badgeFont = truncationBadgeFont(font);
    const QFontMetricsF fm(badgeFont);
    const double m = 6.0 * scale;
    const double width = fm.horizontalAdvance(truncationBadgeText(omittedBytes)) + 2.0 * m;
    const double height = std::min(fm.height() + 2.0 * scale, lineHeight - 2.0 * scale);
    QRectF rect(textEnd.x() + m, textEnd.y() + (lineHeight - height) / 2.0, width, height);
    if (viewportWidth > 0) {
        if (textEnd.x() > viewportWidth + 2)
            return {};
        const double limit = viewportWidth - 4.0 * scale;
        if (rect.right() > limit)
            rect.moveRight(limit);
    }
    return rect;
}

namespace {

QColor badgeBackground(const QColor& background)
{
    const bool dark = background.lightnessF() < 0.5;
    const QColor target = dark ? QColor(Qt::white) : QColor(Qt::black);
    const double f = dark ? 32.0 / 255.0 : 24.0 / 255.0;
    auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
    return QColor(mix(background.red(), target.red()), mix(background.green(), target.green()),
                  mix(background.blue(), target.blue()), 255);
}

} // namespace

QRectF paintTruncationBadge(QPainter* painter, QPointF textEnd, double lineHeight, double scale,
                            const QColor& background, const QColor& foreground, qint64 omittedBytes,
                            double viewportWidth)
{
    if (!painter)
        return {};
    const QRectF rect = truncationBadgeRect(textEnd, lineHeight, scale, painter->font(), omittedBytes, viewportWidth);
    if (!rect.isValid())
        return rect;
    painter->save();
    painter->setFont(truncationBadgeFont(painter->font()));
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(badgeBackground(background));
    painter->drawRoundedRect(rect, 3.0 * scale, 3.0 * scale);
    QColor text(foreground);
    text.setAlpha(180);
    painter->setPen(text);
    painter->drawText(rect, Qt::AlignCenter, truncationBadgeText(omittedBytes));
    painter->restore();
    return rect;
}

QString truncationTooltipText(quint64 omittedBytes)
{
    if (omittedBytes == 1)
        return textViewerTr("Line truncated (1 byte omitted)");
    return textViewerTr("Line truncated (%1 bytes omitted)").arg(QLocale().toString(omittedBytes));
}

} // namespace glim_text
