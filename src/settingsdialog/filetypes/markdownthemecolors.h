#pragma once
// The background and text colour a Markdown page gets under a theme key: read from the stylesheet the web viewer
// uses for it (the GitHub pages' first body rule, a palette's light or dark variables, or the user's own file), with
// a fixed table for whatever cannot be read.

#include "settingsdialog/filetypes/textthemetable.h"
#include "uikit/themes/markdownpalettes.h"

#include <QString>

// The user's stylesheet is read only when it is a regular file of at most this size.
constexpr qint64 kCustomCssMaxBytes = 1024 * 1024;

// What the user's stylesheet gives the preview. isFile: the path names an existing regular file (the page marks
// anything else "Invalid"); colours: the file's, grey when it names none, the default theme's when it can't be read.
struct CustomCssPreview {
    bool isFile = false;
    ThemePreviewColors colors;
};
// Reads and parses the file: a worker's job, never the user-interface thread's.
CustomCssPreview customCssPreview(const QString& path, bool dark);

ThemePreviewColors markdownThemePreviewColors(const QString& key, bool dark, const QString& customPath);
ThemePreviewColors markdownThemeFallbackColors(const QString& key, bool dark);

QString stripCssComments(const QString& css);
// A plain colour value ("!important" dropped); invalid for functional notations and multi-part shorthands.
QColor parseCssColorValue(const QString& value);
// The four below write the pair only when they return true.
bool cssBlockColors(const QString& declarations, ThemePreviewColors& out);
bool cssBodyBlockColors(const QString& css, ThemePreviewColors& out);
bool customCssColors(const QString& css, ThemePreviewColors& out);
bool cssThemeVariableColors(const QString& css, bool dark, ThemePreviewColors& out);
