#pragma once
// Push and tool buttons of the application style: a flat rounded face that follows the button's state, with a
// per-button hover fade.

#include <QColor>
#include <QString>

class QPainter;
class QRect;
class QStyleOption;
class QTimer;
class QWidget;

class MaterialButtonStyle {
public:
    struct ButtonColors {
        QColor background;
        QColor text;
        QColor border;
    };
    static void drawButton(const QRect& rect, const QString& text, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget);
    static ButtonColors buttonColors(const QStyleOption& option);
    // One step of the hover fade; the timer stops once the fade is over.
    static void hoverStep(QWidget* widget, QTimer* timer);
};
