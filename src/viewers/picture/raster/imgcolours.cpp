#include "viewers/picture/raster/imgcolours.h"

#include "platform/parallelparts.h"

#include "viewers/picture/picturelog.h"

#include <QColorSpace>

namespace {
// A band of at least this many pixels per thread: below it, starting threads costs more than it saves.
constexpr size_t kColourPixelsPerPart = 1u << 20;
} // namespace

bool ImgColours::convertToSrgb(QImage& image)
{
    const QColorSpace cs = image.colorSpace();
    if (!cs.isValid() || cs == QColorSpace(QColorSpace::SRgb))
        return false;
    // Qt 6.4 converts colours on one thread (about 20 ms of a 12-megapixel picture): bands of rows are converted in
    // place at once, each a picture over its rows of the same buffer, in the 32-bit form the transform works on.
    const bool alpha = image.hasAlphaChannel();
    image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, Qt::AutoColor);
    const int rows = image.height();
    const size_t parts = glim::platform::partsFor(size_t(rows) * size_t(image.width()), kColourPixelsPerPart, 8);
    uchar* bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    const QImage::Format format = image.format();
    glim::platform::runParts(parts, [&](size_t part) {
        const int y0 = int(qint64(rows) * qint64(part) / qint64(parts));
        const int y1 = int(qint64(rows) * qint64(part + 1) / qint64(parts));
        if (y1 <= y0)
            return;
        QImage band(bits + qsizetype(y0) * bpl, image.width(), y1 - y0, bpl, format);
        band.setColorSpace(cs);
        band.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    });
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.convertTo(QImage::Format_ARGB32_Premultiplied, Qt::AutoColor);
    IMG_LOG(lcImgReader, "[reader]") << "converting" << cs << "=>" << image.colorSpace();
    return true;
}
