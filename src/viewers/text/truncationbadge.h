#pragma once
// The small marker behind a line that was cut at the line limit: its text, how much room it takes, where it sits,
// how it is painted and what its tooltip says. Shared by the featured and the chunked view.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace glim_text {

// "… %1 B" below 1 KiB, else "… %1 KB" with one decimal; not translated.
QString truncationBadgeText(qint64 omittedBytes);
// "Line truncated (1 byte omitted)" / "Line truncated (%1 bytes omitted)", translated, the number grouped.
QString truncationTooltipText(quint64 omittedBytes);
// The given font at 85 %, never below 1.
QFont truncationBadgeFont(const QFont& font);
// Horizontal room of a marker behind a line's text: text advance + 18 x scale.
double truncationBadgeReserve(qint64 omittedBytes, double scale, const QFont& font);
// The marker's rectangle behind textEnd (top of the line); null when the text ends beyond the viewport.
// viewportWidth 0 or less sets no limit.
QRectF truncationBadgeRect(QPointF textEnd, double lineHeight, double scale, const QFont& font, qint64 omittedBytes,
                           double viewportWidth);
// Paints the marker with the painter's font and returns its rectangle (null when nothing was drawn).
QRectF paintTruncationBadge(QPainter* painter, QPointF textEnd, double lineHeight, double scale,
                            const QColor& background, const QColor& foreground, qint64 omittedBytes,
                            double viewportWidth);

// The chunked view's names for the same operations.
inline double truncationBadgeWidth(qint64 omittedBytes, double devicePixelRatio, const QFont& font)
{
    return truncationBadgeReserve(omittedBytes, devicePixelRatio, font);
}
inline QRectF drawTruncationBadge(QPainter* painter, const QPointF& textEnd, double lineHeight, double devicePixelRatio,
                                  const QColor& background, const QColor& foreground, qint64 omittedBytes,
                                  double viewWidth)
{
    return paintTruncationBadge(painter, textEnd, lineHeight, devicePixelRatio, background, foreground, omittedBytes,
                                viewWidth);
}
// Negative counts (none should arrive) read as 0 rather than as a huge unsigned number.
inline QString truncationToolTip(qint64 omittedBytes)
{
    return truncationTooltipText(omittedBytes > 0 ? quint64(omittedBytes) : 0);
}

} // namespace glim_text
