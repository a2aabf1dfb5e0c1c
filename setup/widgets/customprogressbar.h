#pragma once
// A thin progress bar with a highlight that runs across the filled part while the bar is shown.

#include <QWidget>

class CustomProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit CustomProgressBar(QWidget* parent = nullptr);
    void setRange(int minimum, int maximum);
    void setValue(int value);
    int value() const { return m_value; }
    // The filled width in pixels for the current range and value.
    int fillWidth() const;
    double shineOffset() const { return m_shine; }

protected:
    void timerEvent(QTimerEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    double m_shine = -100.0;
    int m_timer = 0;
};
