#pragma once
// A push button that can show a progress bar inside its own outline (the install percentage of the tasks button).
// Outside 0 to 100 it is an ordinary push button of the style.

#include "uikit/widgets/hovertracked.h"

#include <QPushButton>

class ProgressButton : public HoverTracked<QPushButton> {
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_progress = -1;
    int m_theme = 0;
    double m_dpr = 1.0;
};
