#pragma once
// A push button that can show a progress bar inside its own outline (the install percentage of the tasks button).
// Outside 0 to 100 it is an ordinary push button of the style.

#include <QPushButton>

class ProgressButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProgressButton(QWidget* parent = nullptr);

    // Stored as given; a value outside 0 to 100 hides the bar.
    void setProgress(int percent);
    void setTheme(int theme);
    void setDPR(double dpr);
    int progress() const { return m_progress; }
    int theme() const { return m_theme; }
    double dpr() const { return m_dpr; }
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_progress = -1;
    int m_theme = 0;
    double m_dpr = 1.0;
    bool m_hovered = false;
};
