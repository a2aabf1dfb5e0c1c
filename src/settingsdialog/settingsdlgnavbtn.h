#pragma once
// One entry of the settings dialog's navigation column, or its header (logo and title, a handle to drag the
// window by). An entry animates its hover and selection; selecting one deselects its selected sibling, whose
// indicator bar then slides out toward the new entry while the new one's slides in from the old one's side.

#include <QPoint>
#include <QWidget>

namespace Ui {
class SettingsDlgNavBtn;
}
class QTimer;

class SettingsDlgNavBtn : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDlgNavBtn(QWidget* parent = nullptr);
    ~SettingsDlgNavBtn() override;

    void init(const QString& text, int glyph, bool header);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void applyRatio(double scale);
    void applyHeaderRatio(double scale);
    void updateTheme(int theme);

    bool isHeader() const { return m_header; }
    double selectionProgress() const { return m_selectionProgress; }
    double hoverProgress() const { return m_hoverProgress; }
    int slideDirection() const { return m_slideDirection; }
    // Top of the indicator bar for a widget of height h at eased selection s.
    static double indicatorTop(double h, double barHeight, int direction, bool selected, double s);
    // Text colour of an unselected entry at a hover progress (colour 48 mixed toward 49).
    static QColor hoverTextColor(double progress);

signals:
    void sigClicked();
    void sigMove(QPoint delta);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void deselectWithDirection(int direction);
    void startSelectionAnimation(bool toSelected);
    void startHoverAnimation(bool toHovered);
    void setTextColor(const QColor& color);

    QPoint m_dragAnchor;
    bool m_pressed = false;
    bool m_selected = false;
    bool m_header = false;
    double m_scale = 1.0;
    double m_selectionProgress = 0.0;
    int m_slideDirection = 0;
    QTimer* m_selectionTimer = nullptr;
    double m_hoverProgress = 0.0;
    QTimer* m_hoverTimer = nullptr;
    Ui::SettingsDlgNavBtn* ui = nullptr;
};
