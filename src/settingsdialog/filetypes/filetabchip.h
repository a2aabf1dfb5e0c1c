#pragma once
// A chip-shaped tab button of the Types page: its label, an optional count badge, and checked, hovered, disabled and
// muted (the type is switched off) looks.

#include "uikit/widgets/hovertracked.h"

#include <QPushButton>

class FileTabChip : public HoverTracked<QPushButton> {
    Q_OBJECT
public:
    explicit FileTabChip(QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    void updateTheme(int theme);
    void updateDPR(double ratio);
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;
    double badgeWidth() const;
    double badgePart() const;
    double rightPadding() const;

    int m_count = 0;
    int m_theme = 0;
    double m_dpr = 1.0;
    bool m_muted = false;
};
