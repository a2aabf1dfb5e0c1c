#include "viewers/picture/picturelog.h"

#include <QImageReader>

#include <mutex>

Q_LOGGING_CATEGORY(lcImgWorker, "glim.img.worker")
Q_LOGGING_CATEGORY(lcImgReader, "glim.img.reader")
Q_LOGGING_CATEGORY(lcImgAnim, "glim.img.anim")
Q_LOGGING_CATEGORY(lcImgLib, "glim.img.lib")
Q_LOGGING_CATEGORY(lcImgView, "glim.img")
Q_LOGGING_CATEGORY(lcImgRaster, "glim.img4raster")
Q_LOGGING_CATEGORY(lcImgMinimap, "glim.img.minimap")

namespace glim_image {

void ensureImageAllocationLimit()
{
    static std::once_flag once;
    // The pixel limit at 4 bytes per pixel: 512 MiB.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxDecodePixels * 4 / (1024 * 1024))); });
}

} // namespace glim_image
