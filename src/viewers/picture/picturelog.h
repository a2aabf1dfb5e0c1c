#pragma once
// Log categories of picture decoding: one per log tag.

#include "utilities/errorlog.h"

#include <QImage>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcImgWorker)
Q_DECLARE_LOGGING_CATEGORY(lcImgReader)
Q_DECLARE_LOGGING_CATEGORY(lcImgAnim)
Q_DECLARE_LOGGING_CATEGORY(lcImgLib)
Q_DECLARE_LOGGING_CATEGORY(lcImgView)
Q_DECLARE_LOGGING_CATEGORY(lcImgRaster)
Q_DECLARE_LOGGING_CATEGORY(lcImgMinimap)

// A debug line of a decoding part: "[img]" and the part's role ("[reader]", "[worker]"). Error lines go through
// GLIM_ERROR(category).
#define IMG_LOG(category, role) qCDebug(category) << "[img]" << role

namespace glim_image {

// Largest picture any decoder here allocates: room for a 12000 x 11000 photo, refused above. A crafted header can
// therefore never ask for gigabytes.
constexpr qint64 kMaxDecodePixels = 134217728; // 512 MiB at 4 bytes per pixel

inline bool exceedsPixelLimit(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (width > kMaxDecodePixels || height > kMaxDecodePixels)
        return true;
    return width * height > kMaxDecodePixels;
}

// Largest decode in bytes: a reader holds a picture at its own depth (Qt's holds 16 bits a channel at 8 bytes a
// pixel), and a picture of any depth but 32 bits is copied again at 4 bytes a pixel to be shown. Both count,
// before anything is decoded, whatever reader decodes it.
constexpr qint64 kMaxDecodeBytes = kMaxDecodePixels * 4;
// The bytes a decode at `width` x `height` holds with the reader's own format `native` (an unknown one counts as 32
// bits a pixel).
qint64 decodedBytes(qint64 width, qint64 height, QImage::Format native);
inline bool exceedsDecodeBudget(qint64 width, qint64 height, QImage::Format native)
{
    return exceedsPixelLimit(width, height) || decodedBytes(width, height, native) > kMaxDecodeBytes;
}

// `size` reduced by one factor to at most `maxPixels` pixels. A side that would come to less than a pixel keeps one,
// and the other then takes what is left of the bound: a picture a pixel thin stays within it too.
QSize reducedToPixels(const QSize& size, qint64 maxPixels);

// Largest total of decoded pixels one icon container (ICO, CUR, ICNS) may hold: a small file can point many entries at
// one big picture, so each picture's own bound is not enough.
constexpr qint64 kMaxContainerPixels = 64ll * 1024 * 1024; // 256 MiB at 4 bytes per pixel
// What a container's picture costs of that total, in pixels of 4 bytes: its decoded bytes, a quarter.
inline qint64 containerCost(const QSize& size, QImage::Format native)
{
    return (decodedBytes(size.width(), size.height(), native) + 3) / 4;
}
// And at most this many pictures, however small.
constexpr int kMaxContainerPictures = 1024;

// Qt's own allocation limit (128 MB in Qt 6.4) would refuse real photos: raise it once, to a bound that still holds.
void ensureImageAllocationLimit();

} // namespace glim_image
