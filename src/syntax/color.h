#pragma once
// Colour texts of definitions and themes ("#rrggbb", "#aarrggbb", "#rgb", a colour name such as "darkblue") read
// as Qt reads them, without Qt Gui: a program that only highlights need not load it.

#include <QStringView>
#include <QtGui/qrgb.h>

namespace glim_syntax {

// The colour the text names, as QColor::fromString reads it; 0 when it names none (or "transparent", which a
// format treats as no colour of its own). Names are ASCII, letter case and spaces ignored.
QRgb rgbFromText(QStringView text);

} // namespace glim_syntax
