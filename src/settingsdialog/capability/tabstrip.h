#pragma once
// The painted pieces of a two-tab switch: a rounded backdrop, flat tabs that draw only their text, and the rounded
// bar that marks the checked tab. The owner pushes every colour and the device pixel ratio; nothing here reads the
// theme or the screen.

#include "uikit/widgets/hovertracked.h"

#include <QColor>
#include <QPushButton>
#include <QWidget>

// A rounded area of one colour, its corner radius given in device-independent pixels.
class RoundedPane : public QWidget {
    Q_OBJECT
public:
    RoundedPane(double radius, QWidget* parent);

    void setColor(const QColor& color);
    void setDPR(double dpr);
    QColor color() const { return m_color; }
    double dpr() const { return m_dpr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QColor m_color;
    double m_dpr = 1.0;
};

class TabContainer : public RoundedPane {
    Q_OBJECT
public:
    explicit TabContainer(QWidget* parent = nullptr);
};

class TabButton : public HoverTracked<QPushButton> {
    Q_OBJECT
public:
    explicit TabButton(QWidget* parent = nullptr);

    void setColors(const QColor& active, const QColor& normal);
    QColor activeColor() const { return m_active; }
    QColor normalColor() const { return m_normal; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_active;
    QColor m_normal;
};

// Lies under the buttons; clicks go through to them.
class TabIndicator : public RoundedPane {
    Q_OBJECT
public:
    explicit TabIndicator(QWidget* parent = nullptr);
};
