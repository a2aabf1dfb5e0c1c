#pragma once
// What the toast and the tooltip share: a frameless, translucent window that lets the mouse through, sized for the
// owner's pixel ratio, drawn as a bubble in the theme's tooltip colours, and a timer that ends it.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QPainter;

class MaterialBubble : public QWidget {
    Q_OBJECT
protected:
    MaterialBubble(Qt::WindowFlags extraFlags, QWidget* parent);

    // The owner's pixel ratio (1 without an owner).
    double ratio() const;
    // The application font at `pixelSize` logical pixels.
    QFont bubbleFont(int pixelSize) const;
    // Fills the bubble and draws its border (theme colour `borderColorId`, its alpha scaled by `borderAlpha`), then
    // leaves the pen in the text colour. Returns the body, inset half a pixel.
    QRectF paintBubble(QPainter& painter, int borderColorId, double borderAlpha) const;

    QPointer<QWidget> owner;
    QString text;
    QTimer hideTimer;
};
