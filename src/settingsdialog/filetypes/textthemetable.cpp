/*
 * Supplies the background and text colours used to preview a text theme. A fixed table holds one
 * row per theme, and lookups scan it by name. A name that is not found falls back to the default
 * for the light or dark mode, so a preview request always gets a pair of colours.
 */
#include "settingsdialog/filetypes/textthemetable.h"

const QList<TextThemeInfo>& textThemes()
{
    // Built once on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QList<TextThemeInfo> rows = {
        {"GitHub Light", "#ffffff", "#24292e"},
        {"GitHub Dark", "#24292e", "#e1e4e8"}, // the bundled theme's own background
        {"Atom One Dark", "#282c34", "#abb2bf"},
        {"Atom One Light", "#fafafa", "#383a42"},
        {"ayu Dark", "#0a0e14", "#b3b1ad"},
        {"ayu Light", "#fafafa", "#575f66"},
        {"ayu Mirage", "#1f2430", "#cbccc6"},
        {"Breeze Dark", "#232629", "#cfcfc2"},
        {"Breeze Light", "#ffffff", "#1f1c1b"},
        {"Catppuccin Frapp\xc3\xa9", "#303446", "#c6d0f5"},
        {"Catppuccin Latte", "#eff1f5", "#4c4f69"},
        {"Catppuccin Macchiato", "#24273a", "#cad3f5"},
        {"Catppuccin Mocha", "#1e1e2e", "#cdd6f4"},
        {"Dracula", "#282a36", "#f8f8f2"},
        {"Falcon", "#223333", "#ddddcc"},
        {"gruvbox Dark", "#282828", "#ebdbb2"},
        {"gruvbox Light", "#fbf1c7", "#3c3836"},
        {"Homunculus", "#f7f3f3", "#303030"},
        {"Monokai", "#272822", "#f8f8f2"},
        {"Nord", "#2e3440", "#d8dee9"},
        {"Oblivion", "#201f1f", "#d3d7c1"},
        {"Printing", "#ffffff", "#000000"},
        {"Radical", "#141322", "#7c9c9e"},
        {"Solarized Dark", "#002b36", "#839496"},
        {"Solarized Light", "#fdf6e3", "#657b83"},
        {"Tokyo Night", "#1a1b26", "#a9b1d6"},
        {"Tokyo Night Light", "#d5d6db", "#343b58"},
        {"Tokyo Night Storm", "#24283b", "#a9b1d6"},
        {"Vim Dark", "#000000", "#b2b2b2"},
        {"VSCodium Dark", "#1f1f1f", "#d4d4d4"},
    };
    return rows;
}

// An empty or unlisted name gives nullopt, leaving the fallback to the caller. Case is ignored, so
// "dracula" finds Dracula.
std::optional<ThemePreviewColors> findTextTheme(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const TextThemeInfo& row : textThemes()) {
        // Names are decoded as UTF-8 because one row holds the bytes of an accented letter.
        if (QString::fromUtf8(row.name).compare(name, Qt::CaseInsensitive) == 0)
            return ThemePreviewColors{QColor(QString::fromLatin1(row.background)),
                                      QColor(QString::fromLatin1(row.text))};
    }
    return std::nullopt;
}

// Both names must stay present in the table for the fallback lookup to succeed.
QString defaultTextThemeName(bool dark)
{
    return dark ? QStringLiteral("GitHub Dark") : QStringLiteral("GitHub Light");
}

ThemePreviewColors textThemePreviewColors(const QString& name, bool dark)
{
    if (auto found = findTextTheme(name))
        return *found;
    if (auto fallback = findTextTheme(defaultTextThemeName(dark)))
        return *fallback;
    // Reached only if the default row is missing; the literals repeat the colours of the two
    // GitHub rows.
    return dark ? ThemePreviewColors{QColor(0x24, 0x29, 0x2e), QColor(0xe1, 0xe4, 0xe8)}
                : ThemePreviewColors{QColor(0xff, 0xff, 0xff), QColor(0x24, 0x29, 0x2e)};
}
