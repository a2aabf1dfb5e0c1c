#include "viewers/picture/picturelog.h"

#include <QImageReader>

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
    if (width > kMaxDecodePixels || height > kMaxDecodePixels)
        return std::numeric_limits<qint64>::max();
    const qint64 pixels = width * height;
    const int bits = native == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(native).bitsPerPixel();
    const qint64 own = (pixels * bits + 7) / 8;
    return bits == 32 ? own : own + pixels * 4;
}

void ensureImageAllocationLimit()
{
    static std::once_flag once;
    // The pixel limit at 4 bytes per pixel: 512 MiB.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxDecodePixels * 4 / (1024 * 1024))); });
}

} // namespace glim_image
