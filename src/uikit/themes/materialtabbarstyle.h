#pragma once
// Tab bars of the application style: no outlines, a faint plate under a hovered tab and an accent underline that
// glides to the selected tab.

#include <QStyle>

#include <functional>

class QStyleOptionTab;

class MaterialTabBarStyle {
public:
    // The underline glide reads the wall clock in milliseconds; tests may set another time source (an empty function
    // restores the wall clock).
    static void setTabGlideClock(std::function<qint64()> clock);
    static bool drawControl_tabbar_tab(const QStyleOptionTab* option, QStyle::ControlElement element, QPainter* painter,
                                       const QWidget* widget);
    static bool drawPrimitive_tabwidget_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget);
    static bool drawPrimitive_tabbar_base(const QStyleOption* option, QPainter* painter, const QWidget* widget);
};
