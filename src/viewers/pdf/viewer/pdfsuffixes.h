#pragma once
// The suffixes the PDF viewer takes, without the viewer or the engine: the family registration needs them at start.

#include <QStringList>

namespace glim_pdf {

// "ai" and "pdf" with the user's extra and excluded suffixes applied.
QStringList supportedSuffixes();

} // namespace glim_pdf
