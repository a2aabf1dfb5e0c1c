#pragma once
// The text viewers' thirty syntax themes with the background and text colour a preview swatch shows, and the
// Markdown theme colours read from the same stylesheets the web viewer loads (with a fixed table behind them).

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

struct ThemePreviewColors {
    QColor background;
    QColor text;
};

struct TextThemeInfo {
    const char* name;
    const char* background;
    const char* text;
};

// In stored order: GitHub Light and GitHub Dark, then the rest alphabetically ignoring case.
const QList<TextThemeInfo>& textThemes();
// The colours of the row whose name equals name ignoring case; none for an empty or unknown name.
std::optional<ThemePreviewColors> findTextTheme(const QString& name);
QString defaultTextThemeName(bool dark);
// The named theme's colours, else those of the default theme for the application theme.
ThemePreviewColors textThemePreviewColors(const QString& name, bool dark);
