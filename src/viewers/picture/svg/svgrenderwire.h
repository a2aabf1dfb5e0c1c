#pragma once
// What the drawing render helper answers on its standard output: whether it parsed the drawing, the parser's error,
// the drawing's size and the pixels asked for (ARGB32 premultiplied, native byte order, rows packed).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace glim_svg {

struct SvgRenderAnswer {
    bool parsed = false;
    QString error; // the parser's or the bounds' reason when not parsed
    QSizeF size;   // as the renderer reports it
    QImage image;  // null when no pixels were asked for or the drawing has no extent
};

// Everything before the pixels; they follow as the picture's bytes, rows packed (ARGB32 premultiplied has no padding),
// written straight from the picture so that the helper never holds them twice.
QByteArray encodeSvgAnswerHeader(const SvgRenderAnswer& answer);
// False for a short or malformed answer, an error text past 4 KiB, or a picture larger than `maxImage` on either side.
bool decodeSvgAnswer(const QByteArray& bytes, const QSize& maxImage, SvgRenderAnswer* answer);

} // namespace glim_svg
