#pragma once
// The first-use help picture: a small mock file manager with a preview pane, "Press SPACE to preview" and a hint,
// painted with vectors for a device pixel ratio and a theme (0 light, other dark) and saved as JPEG.

#include <QColor>
#include <QString>

#include <functional>

bool generateHelpImg(double ratio, int theme, const QString& path);

// The theme layer sits above the utilities: start-up hands in its colour table (ids 2 and 1 are used: the
// background and the selected row's icon) and whether the system draws small window corners (older Windows looks).
// Without them the application palette's window and highlight colours are used, with large corners.
void setHelpImgThemeSource(std::function<QColor(int)> getColor, std::function<bool()> isWin10);
