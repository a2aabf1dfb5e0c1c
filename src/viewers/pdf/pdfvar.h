#pragma once
// The PDF widgets' colours by key for the current theme: one process-wide table, rebuilt by every PDF viewer when it
// is built and on theme changes. User-interface thread only.

#include <QColor>

namespace glim_pdf::color {

enum class ColorKey : quint8 {
    PageAreaBackground = 0,
    PlaceholderGlyph = 1,
    Selection = 2,
    PanelBackground = 3,
    OutlinePageNumber = 4,
    Text = 5,
    SecondaryText = 6,
    PageShadow = 7,
    PageLabel = 8,
    SelectedPageLabel = 9,
    ErrorText = 10,
    EyeCareTint = 11,
    DarkTint = 12,
    DarkModeBackground = 13,
    EyeCareBackground = 14,
};

// Fills the table for a theme: 0 light, anything else dark.
void buildColorTable(int theme);
// The key's colour; an invalid colour (and an error line) for a key the table does not hold.
QColor getColor(ColorKey key);
inline QColor getColor(int key)
{
    return getColor(ColorKey(quint8(key)));
}

} // namespace glim_pdf::color
