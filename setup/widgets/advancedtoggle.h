#pragma once
// The "Advanced" text button with a chevron that turns when the options open.

#include <QColor>
#include <QPushButton>

class AdvancedToggle : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(double arrowAngle READ arrowAngle WRITE setArrowAngle)
public:
    AdvancedToggle(const QString& text, QWidget* parent = nullptr);
    double arrowAngle() const { return m_angle; }
    void setArrowAngle(double angle);
    void setTextColor(const QColor& color);
    void setExpanded(bool expanded, bool animated);
    bool isExpanded() const { return m_expanded; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    double m_angle = 0;
    QColor m_text = QColor(95, 99, 104);
    bool m_expanded = false;
};
