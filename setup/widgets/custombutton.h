#pragma once
// A push button that paints its own background, border and caption in the colours the pages give it.

#include <QColor>
#include <QPushButton>

class CustomButton : public QPushButton {
    Q_OBJECT
public:
    CustomButton(const QString& text, QWidget* parent = nullptr);
    void setColors(const QColor& normal, const QColor& hover, const QColor& pressed);
    void setTextColor(const QColor& color);
    void setBorderColor(const QColor& color);
    void setRadius(int radius);

    QColor normalColor() const { return m_normal; }
    QColor hoverColor() const { return m_hover; }
    QColor pressedColor() const { return m_pressed; }
    QColor textColor() const { return m_text; }
    QColor borderColor() const { return m_border; }
    int radius() const { return m_radius; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_normal = Qt::transparent;
    QColor m_hover = Qt::transparent;
    QColor m_pressed = Qt::transparent;
    QColor m_text = Qt::black;
    QColor m_border = Qt::transparent;
    int m_radius = 0;
};
