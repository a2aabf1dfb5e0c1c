#pragma once
// The application's tooltip window, drawn in the theme's colours and kept inside the screen. One per process.

#include "uikit/themes/materialbubble.h"

class MaterialToolTip : public MaterialBubble {
    Q_OBJECT
public:
    static MaterialToolTip* instance();

    void showText(const QPoint& position, const QString& text, QWidget* owner, int milliseconds);
    static void showTextAt(const QPoint& position, const QString& text, QWidget* owner, int milliseconds);
    static void hideText();

    // Where a tooltip of that size requested at position is placed within the available area.
    static QPoint placeWithin(const QPoint& position, const QSize& size, const QRect& available);

    QSize sizeHint() const override;
    QString currentText() const { return text; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    explicit MaterialToolTip(QWidget* parent = nullptr);
    QFont textFont() const { return bubbleFont(12); }
};
