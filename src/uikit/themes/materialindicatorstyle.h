#pragma once
// Check boxes (animated check mark and partial bar) and radio buttons (animated ring and dot) of the application
// style: their indicators, labels and geometry.

#include <QColor>
#include <QStyle>

#include <functional>

class MaterialStyle;
class QCheckBox;
class QRadioButton;
class QStyleOptionButton;
class QTimer;

class MaterialIndicatorStyle {
public:
    explicit MaterialIndicatorStyle(const MaterialStyle& style);

    // Check box
    bool drawPrimitive_checkbox_indicator(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawControl_checkbox(const QStyleOptionButton* option, QPainter* painter, const QWidget* widget) const;
    QRect subElementRect_checkbox(QStyle::SubElement element, const QStyleOption* option, const QWidget* widget) const;
    QSize sizeFromContents_checkbox(const QStyleOptionButton* option, const QWidget* widget) const;
    static void stepCheckBoxAnimation(QCheckBox* box, QTimer* timer);

    // Radio button
    bool drawControl_radiobutton(const QStyleOptionButton* option, QPainter* painter, const QWidget* widget) const;
    QSize sizeFromContents_radiobutton(const QStyleOptionButton* option, const QWidget* widget) const;
    bool drawPrimitive_radiobutton_indicator(const QStyleOption* option, QPainter* painter,
                                             const QWidget* widget) const;
    QRect subElementRect_radiobutton(QStyle::SubElement element, const QStyleOption* option,
                                     const QWidget* widget) const;
    static void stepRadioAnimation(QRadioButton* button, QTimer* timer);

private:
    // Border, accent and fill for the state (disabled, hovered, at rest); as the check animates in (t from 0 to 1)
    // the border moves towards the accent.
    struct IndicatorColors {
        QColor border;
        QColor accent;
        QColor fill;
        QColor borderTowardsAccent(double t) const;
    };
    static IndicatorColors indicatorColors(QStyle::State state);
    // The label font of check boxes and radio buttons, and where their indicator (a 16 px square 2 px in, centred
    // vertically) and label (8 px after it) go.
    static QFont indicatorLabelFont(const QWidget* widget, double dpr);
    static QRect indicatorRect(const QRect& rect, double dpr);
    static QRect indicatorLabelRect(const QRect& rect, const QRect& indicator, const QString& text,
                                    const QWidget* widget, double dpr);
    // What the check box and the radio button share: the painter saved and scaled to the ratio with the indicator's
    // square in unscaled pixels; one animation step towards a target (true when the value moved); the widget's
    // animation timer started while it moves and stopped when it rests; the control (indicator, then label); and the
    // rectangles of indicator, label and (none) focus frame.
    static QRect beginIndicatorPaint(QPainter* painter, const QRect& indicator, double dpr);
    static bool stepTowards(double& value, double target, double step);
    static void runIndicatorTimer(QWidget* widget, const QString& name, bool moving,
                                  const std::function<void(QTimer*)>& tick);
    bool drawIndicatorControl(QStyle::PrimitiveElement indicator, QStyle::SubElement contents,
                              const QStyleOptionButton* option, QPainter* painter, const QWidget* widget) const;
    QRect indicatorSubElementRect(QStyle::SubElement element, QStyle::SubElement indicator, QStyle::SubElement contents,
                                  QStyle::SubElement focus, const QStyleOption* option, const QWidget* widget) const;

    const MaterialStyle& m_style;
};
