#pragma once
// The look pictures of the programs are taken in: the program's style in a theme, and a screen of 96 x ratio
// dots per inch as the style and the dialog measure it. Back to Fusion, light and the real screen when it ends.

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "utilities/dpihelper.h"

#include <QApplication>
#include <QScreen>

struct ThemeScope {
    explicit ThemeScope(int theme, double ratio = 1.0)
    {
        auto* style = new MaterialStyle();
        QApplication::setStyle(style);
        style->applyTheme(theme == 1 ? MaterialStyle::Dark : MaterialStyle::Light);
        app_theme::setCurrentTheme(theme);
        DpiHelper::setDpiSource([ratio](QScreen*) { return 96.0 * ratio; });
        DpiHelper::instance()->clearCache();
    }
    ~ThemeScope()
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        app_theme::setCurrentTheme(0);
        DpiHelper::setDpiSource({});
        DpiHelper::instance()->clearCache();
    }
    static QString name(int theme) { return theme == 1 ? QStringLiteral("dark") : QStringLiteral("light"); }
};
