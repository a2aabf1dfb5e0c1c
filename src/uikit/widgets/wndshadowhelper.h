/*
 * Holds the shadow's inputs beside the images last rendered from them. Changing an input leaves
 * those images as they are until generate() is called, so the getters for the inputs can be ahead
 * of pixmap() and pieces().
 */
#pragma once
// Renders a window's drop shadow: one blurred image of the background's shape in the shadow colour, also cut into
// eight pieces, cached until one of its inputs changes.

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <utility>

// The numbers double as indices into the rectangle table in generate(), so both have to change
// together.
enum ShadowPos { Left = 0, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
using ShadowPicMap = QMap<ShadowPos, std::pair<QRect, QPixmap>>;

class WndShadowHelper : public QObject {
    Q_OBJECT
public:
    // Starts with radius 0 and no valid size or colour, so generate() yields nothing until all
    // three are set.
    explicit WndShadowHelper(QObject* parent = nullptr);
    WndShadowHelper(quint16 blurRadius, const QSize& size, const QColor& color, const QPointF& offset,
                    QObject* parent = nullptr);

    void setBlurRadius(quint16 radius);
    void setColor(const QColor& color);
    void setCornerRadius(double radius);
    void setOffset(const QPointF& offset);
    void setSize(const QSize& size);

    quint16 getBlurRadius() const { return blurRadius; }
    QColor getColor() const { return color; }
    double cornerRadius() const { return cornerRadiusValue; }
    QPointF offset() const { return offsetValue; }
    QSize size() const { return sizeValue; }
    // Larger than size() by one blur radius on each side.
    QPixmap pixmap() const { return pixmapValue; }
    // Refers to the cache itself, which the next generate() empties and refills.
    const ShadowPicMap& pieces() const { return piecesValue; }

    void generate();

signals:
    void sigBlurRadiusChanged(double getBlurRadius);
    void sigColorChanged(const QColor& getColor);
    void sigPixChanged(const ShadowPicMap& map);

private:
    QPointF offsetValue;
    quint16 blurRadius = 0;
    QColor color;
    QSize sizeValue;
    double cornerRadiusValue = 0;
    ShadowPicMap piecesValue;
    QPixmap pixmapValue;
};

Q_DECLARE_METATYPE(ShadowPicMap)
