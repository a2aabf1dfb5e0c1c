#pragma once
// Progress bars of the application style: a thin track, a shimmer over a partly filled bar and a busy segment.

#include <QStyle>

class QStyleOptionProgressBar;

class MaterialProgressBarStyle {
public:
    static bool drawControl_progressbar(const QStyleOptionProgressBar* option, QStyle::ControlElement element,
                                        QPainter* painter, const QWidget* widget);
    static double progressBarRadius(const QWidget* widget);
};
