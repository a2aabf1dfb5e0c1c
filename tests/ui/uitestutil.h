#pragma once
// Small helpers of the theme and widget tests: the icon font, the installed style and pixel checks.

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace uitest {

// Loads the icon font and installs the application style once per process; returns the style.
inline MaterialStyle* ensureStyle()
{
    static MaterialStyle* style = [] {
        QFontDatabase::addApplicationFont(app_theme::iconFontPath());
        auto* s = new MaterialStyle;
        s->applyTheme(MaterialStyle::Light);
        QApplication::setStyle(s);
        return s;
    }();
    return style;
}

inline void setTheme(MaterialStyle::Theme theme)
{
    ensureStyle()->applyTheme(theme);
}

// The colour c painted over an opaque background, as the image stores it.
inline QColor over(const QColor& c, const QColor& background)
{
    QImage img(1, 1, QImage::Format_ARGB32);
    img.fill(background);
    QPainter p(&img);
    p.fillRect(0, 0, 1, 1, c);
    p.end();
    return img.pixelColor(0, 0);
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Renders the widget (without its window background) into an image filled with background.
inline QImage grab(QWidget* w, const QColor& background = Qt::white)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(background);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

inline int countColor(const QImage& img, const QColor& c, int tolerance = 3)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (near(img.pixelColor(x, y), c, tolerance))
                ++n;
    return n;
}

} // namespace uitest
