#pragma once
// A push button that can show a progress bar inside its own outline (the install percentage of the tasks button).
// Outside 0 to 100 it is an ordinary push button of the style.

#include "uikit/widgets/hovertracked.h"
#include "uikit/widgets/themedpainting.h"

#include <QPushButton>

class ProgressButton : public HoverTracked<ThemedPainting<QPushButton>> {
    Q_OBJECT
public:
    explicit ProgressButton(QWidget* parent = nullptr);

    // Stored as given; a value outside 0 to 100 hides the bar.
    void setProgress(int percent);
    int progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_progress = -1;
};
