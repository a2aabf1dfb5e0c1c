// The colour texts of definitions and themes read by Qt Gui's QColor::fromString instead of the engine's own table:
// linked ahead of the engine's library, this takes its place in the reference program.

#include "syntax/color.h"

#include <QColor>

namespace glim_syntax {

QRgb rgbFromText(QStringView text)
{
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color.rgba() : 0;
}

} // namespace glim_syntax
