// ICNS elements: masks, run-length colour planes and image streams, and the bound on the total they decode.

#include "../picturefuzz.h"
#include "viewers/picture/icnsreader.h"

#include <cstdlib>

namespace {
qint64 totalPixels(const PictureImageList& list)
{
    qint64 sum = 0;
    for (const PictureImageItem& item : list.images)
        sum += qint64(item.image.width()) * item.image.height();
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensurePictureFuzzApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // A small bound, so that elements repeating one picture pass it within a small seed.
    constexpr qint64 kSmallBound = 3 * 64 * 64;
    PictureImageList list;
    glim_image::readIcnsData(list, bytes, "fuzz.icns", kSmallBound);
    if (totalPixels(list) > kSmallBound)
        std::abort();
    glim_image::readIcnsData(list, bytes, "fuzz.icns");
    if (totalPixels(list) > glim_image::kMaxContainerPixels || list.images.size() > glim_image::kMaxContainerPictures)
        std::abort();
    // The colour planes alone, as a 16 x 16 element with and without the prefix.
    glim_image::decodeIcnsRgbElement(bytes, 16, 16, false, bytes);
    glim_image::decodeIcnsRgbElement(bytes, 16, 16, true, QByteArray());
    return 0;
}
