#pragma once
// A small square button with a copy glyph. The host copies the value on clicked() and then calls showCopied():
// the glyph cross-fades into a check mark, holds, and fades back.

#include <QAbstractButton>
#include <QColor>

class QTimer;
class QVariantAnimation;

class CopyChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit CopyChip(QWidget* parent = nullptr);

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const;
    void setChipSize(int size);
    int chipSizeValue() const { return chipSize; }
    void showCopied();
    int visualState() const;
    bool isFeedbackActive() const;

    int phase() const { return feedbackPhase; }
    double hoverValue() const { return hoverProgress; }
    double copiedValue() const { return copiedProgress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateHover(double target);

    QColor background;
    int chipSize = 0;
    bool hovered = false;
    bool copied = false;
    int feedbackPhase = 0;
    double hoverProgress = 0;
    double copiedProgress = 0;
    QVariantAnimation* hoverAnimation = nullptr;
    QVariantAnimation* copiedAnimation = nullptr;
    QTimer* holdTimer = nullptr;
};
