/*
 * Sets the bounds that decoding has to keep: what a picture costs in bytes, how far a size must
 * shrink to fit a pixel count, and the allocation limit of Qt's readers.
 */
#include "viewers/picture/picturelog.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

Q_LOGGING_CATEGORY(lcImgWorker, "glim.img.worker")
Q_LOGGING_CATEGORY(lcImgReader, "glim.img.reader")
Q_LOGGING_CATEGORY(lcImgAnim, "glim.img.anim")
Q_LOGGING_CATEGORY(lcImgLib, "glim.img.lib")
Q_LOGGING_CATEGORY(lcImgView, "glim.img")
Q_LOGGING_CATEGORY(lcImgRaster, "glim.img4raster")
Q_LOGGING_CATEGORY(lcImgMinimap, "glim.img.minimap")

namespace glim_image {

qint64 decodedBytes(qint64 width, qint64 height, QImage::Format native)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Checking each side first keeps the product within 2^54, so the arithmetic below can't
    // overflow; the maximum returned exceeds every budget.
    if (width > kMaxDecodePixels || height > kMaxDecodePixels)
        return std::numeric_limits<qint64>::max();
    const qint64 pixels = width * height;
    const int bits = native == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(native).bitsPerPixel();
    const qint64 own = (pixels * bits + 7) / 8;
    // 1000 x 1000 at 64 bits costs 8,000,000 bytes plus 4,000,000 for the copy; at 32 bits it
    // costs 4,000,000.
    return bits == 32 ? own : own + pixels * 4;
}

QSize reducedToPixels(const QSize& size, qint64 maxPixels)
{
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (width <= 0 || height <= 0 || maxPixels <= 0 || width * height <= maxPixels)
        return size;
    const double s = std::sqrt(double(maxPixels) / (double(width) * double(height)));
    qint64 w = std::max<qint64>(1, qint64(double(width) * s));
    qint64 h = std::max<qint64>(1, qint64(double(height) * s));
    // Raising a side to one pixel can break the bound: 1000000 x 1 with 100 allowed scales to
    // 10000 x 1, then becomes 100 x 1.
    if (w * h > maxPixels) {
        if (w >= h)
            w = std::max<qint64>(1, maxPixels / h);
        else
            h = std::max<qint64>(1, maxPixels / w);
    }
    return QSize(int(w), int(h));
}

void ensureImageAllocationLimit()
{
    static std::once_flag once;
    // The pixel limit at 4 bytes per pixel: 512 MiB.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxDecodePixels * 4 / (1024 * 1024))); });
}

} // namespace glim_image
