#pragma once
// The programs' font and style, so that a benchmark's rows are measured and painted as the viewer's are.
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QFont>

inline void useApplicationLook()
{
    app_theme::registerIconFont();
    QFont font;
    font.setFamilies(app_theme::uiFontFamilies(QString()));
    font.setPointSizeF(9);
    QApplication::setFont(font);
    auto* style = new MaterialStyle();
    style->applyTheme(MaterialStyle::Theme(0));
    QApplication::setStyle(style);
}
