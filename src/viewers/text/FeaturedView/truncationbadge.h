#pragma once
// The small badge behind a line that was cut at the line limit: how much room it takes, where it sits, how it is
// painted and what its tooltip says.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace glim_text {

// "… %1 B" below 1 KiB, else "… %1 KB" with one decimal.
QString truncationBadgeLabel(qint64 omittedBytes);
// The given font at 85 %, never below 1.
QFont truncationBadgeFont(const QFont& font);
// Horizontal room of a badge behind a line's text: label advance + 18 x ratio.
double truncationBadgeWidth(qint64 omittedBytes, double devicePixelRatio, const QFont& font);
// The badge's rectangle behind textEnd; null when the text ends beyond the view's width.
QRectF truncationBadgeRect(const QPointF& textEnd, double lineHeight, double devicePixelRatio, const QFont& font,
                           qint64 omittedBytes, double viewWidth);
// Paints the badge with the painter's font and returns its rectangle (null without a painter).
QRectF drawTruncationBadge(QPainter* painter, const QPointF& textEnd, double lineHeight, double devicePixelRatio,
                           const QColor& background, const QColor& foreground, qint64 omittedBytes, double viewWidth);
// "Line truncated (1 byte omitted)" / "Line truncated (%1 bytes omitted)".
QString truncationToolTip(qint64 omittedBytes);

} // namespace glim_text
