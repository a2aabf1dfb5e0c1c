#pragma once
// The programs' font and style, so that a benchmark's rows are measured and painted as the viewer's are.
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QFont>

#include <benchmark/benchmark.h>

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

// A folder benchmark's main: offscreen, in the programs' look; setUp runs once the application exists.
inline int runInApplicationLook(int argc, char** argv, void (*setUp)() = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (setUp)
        setUp();
    useApplicationLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
