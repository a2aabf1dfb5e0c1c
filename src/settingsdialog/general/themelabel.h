#pragma once
// A small clickable colour tile for choosing the theme: a rounded swatch (one colour or a gradient) inside a thin
// edge. Hovering blends the edge towards the theme's hover colour; checking shrinks the swatch, fades the edge and
// draws a ring. Both changes are animated. The tile only reports presses; its owner decides which tile is checked.

#include <QGradient>
#include <QLabel>
#include <QRectF>

class QVariantAnimation;

class ThemeLabel : public QLabel {
    Q_OBJECT
public:
    ThemeLabel(const QColor& fill, const QColor& edge, QWidget* parent = nullptr);
    ThemeLabel(const QGradient& gradient, const QColor& edge, QWidget* parent = nullptr);
    ~ThemeLabel() override;

    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    void setRingColor(const QColor& color);
    QColor ringColor() const { return m_ring; }
    double checkProgress() const { return m_checkProgress; }
    double hoverProgress() const { return m_hoverProgress; }

    // Where the painting goes for a tile of that size at that check progress (logical pixels).
    struct Geometry {
        QRectF swatch;
        double radius = 0;
        QRectF edge;
        double edgeRadius = 0;
        QRectF ring;
        double ringRadius = 0;
    };
    static Geometry geometry(const QSizeF& size, double checkProgress);
    // The edge colour drawn for those progresses; `hoverTarget` is the theme's hover colour.
    static QColor edgeColorFor(const QColor& edge, const QColor& hoverTarget, double hover, double check);

signals:
    void clicked();
    void toggled(bool);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void createAnimations();
    void animateHover(double to);

    QColor m_fill;
    QColor m_edge;
    QColor m_ring = Qt::transparent;
    QGradient* m_gradient = nullptr;
    int m_fillKind = 1;
    bool m_checked = false;
    QVariantAnimation* m_checkAnim = nullptr;
    QVariantAnimation* m_hoverAnim = nullptr;
    double m_checkProgress = 0;
    double m_hoverProgress = 0;
};
