#pragma once
// A rounded panel with a fill and an optional one-pixel border.

#include <QColor>
#include <QWidget>

class QBrush;
class QPainter;

// Fills `rect` with rounded corners and, unless `border` is transparent, draws a one-pixel border inside it.
void paintRoundedBox(QPainter& p, const QRect& rect, const QBrush& fill, const QColor& border, int radius);

class RoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBox(QWidget* parent = nullptr);
    void setColors(const QColor& background, const QColor& border, int radius);
    QColor background() const { return m_background; }
    QColor border() const { return m_border; }
    int radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_background = QColor::fromString("#F8F9FA");
    QColor m_border = QColor::fromString("#E8EAED");
    int m_radius = 6;
};
