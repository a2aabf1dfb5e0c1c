/*
 * Builds the shadow in generate() by drawing the shape, blurring its alpha, tinting the result and
 * cutting it up. The setters merely store their input, so a caller sets everything it needs and
 * then calls generate(), which replaces the cached images and announces the new pieces.
 */
#include "uikit/widgets/wndshadowhelper.h"

#include <QImage>
#include <QPainter>

// Qt's own image blur, exported by Qt Widgets.
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed = 0);

namespace {
// Registered while the program loads, under the type's spelled-out name, so that the map can be
// passed as a queued signal argument.
const int kShadowMapType = qRegisterMetaType<ShadowPicMap>("QMap<ShadowPos,std::pair<QRect,QPixmap>>");
}

WndShadowHelper::WndShadowHelper(QObject* parent) : QObject(parent)
{
    Q_UNUSED(kShadowMapType);
}

WndShadowHelper::WndShadowHelper(quint16 radius, const QSize& size, const QColor& c, const QPointF& offset,
                                 QObject* parent)
    : QObject(parent), offsetValue(offset), blurRadius(radius), color(c), sizeValue(size)
{
}

void WndShadowHelper::setBlurRadius(quint16 radius)
{
    if (radius == blurRadius)
        return;
    blurRadius = radius;
    emit sigBlurRadiusChanged(radius);
}

void WndShadowHelper::setColor(const QColor& c)
{
    if (c == color)
        return;
    color = c;
    emit sigColorChanged(c);
}

void WndShadowHelper::setCornerRadius(double radius)
{
    if (qFuzzyCompare(radius, cornerRadiusValue))
        return;
    cornerRadiusValue = radius;
}

void WndShadowHelper::setOffset(const QPointF& offset)
{
    offsetValue = offset;
}

void WndShadowHelper::setSize(const QSize& size)
{
    sizeValue = size;
}

void WndShadowHelper::generate()
{
    piecesValue.clear();
    pixmapValue = QPixmap();
    const int L = blurRadius;
    // The old images are already gone at this point, so unusable input leaves the helper empty and
    // sends no signal.
    if (!sizeValue.isValid() || !color.isValid() || L == 0)
        return;
    const int W = sizeValue.width(), H = sizeValue.height();

    QPixmap shape(W, H);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        if (cornerRadiusValue > 0)
            p.drawRoundedRect(QRectF(0, 0, W, H), cornerRadiusValue, cornerRadiusValue);
        else
            p.drawRect(QRectF(0, 0, W, H));
    }

    // The blur spreads outwards, so the image gets a margin of one radius on each side: 100 x 50
    // with radius 20 becomes 140 x 90.
    QImage a(W + 2 * L, H + 2 * L, QImage::Format_ARGB32_Premultiplied);
    a.fill(0);
    {
        QPainter p(&a);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The offset moves the shape inside the fixed image; the image and the piece rectangles
        // keep their size and place.
        p.drawPixmap(QPointF(L, L) + offsetValue, shape);
    }
    QImage b(a.size(), QImage::Format_ARGB32_Premultiplied);
    b.fill(0);
    {
        QPainter p(&b);
        // Blurs alpha alone, hence the separate colouring step below. Each painter lives in its
        // own block so that it has finished before its image is read or copied.
        qt_blurImage(&p, a, L, false, true);
    }
    a = b;
    {
        QPainter p(&a);
        // SourceIn fills with the colour in proportion to the alpha already there, which keeps the
        // blurred outline.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(a.rect(), color);
    }
    pixmapValue = QPixmap::fromImage(a);

    // The order must match ShadowPos, because the loop below turns the index into the key. The
    // middle, W x H at (L, L), belongs to no piece.
    const QRect rects[8] = {
        QRect(0, L, L, H),         // Left
        QRect(W + L, L, L, H),     // Right
        QRect(L, 0, W, L),         // Top
        QRect(L, H + L, W, L),     // Bottom
        QRect(0, 0, L, L),         // TopLeft
        QRect(W + L, 0, L, L),     // TopRight
        QRect(0, H + L, L, L),     // BottomLeft
        QRect(W + L, H + L, L, L), // BottomRight
    };
    for (int i = 0; i < 8; ++i)
        piecesValue.insert(ShadowPos(i), {rects[i], pixmapValue.copy(rects[i])});
    emit sigPixChanged(piecesValue);
}
