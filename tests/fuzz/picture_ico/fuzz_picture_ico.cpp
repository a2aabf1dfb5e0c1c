// ICO and CUR directories with their pictures, and the bound on the total they decode.

#include "../picturefuzz.h"
#include "viewers/picture/pictureimagelist.h"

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
    // A small bound, so that entries sharing one picture pass it within a seed of a few hundred bytes.
    constexpr qint64 kSmallBound = 3 * 64 * 64;
    PictureImageList list;
    glim_image::readIcoData(list, bytes, "fuzz.ico", kSmallBound);
    if (totalPixels(list) > kSmallBound)
        std::abort();
    glim_image::readIcoData(list, bytes, "fuzz.ico");
    if (totalPixels(list) > glim_image::kMaxContainerPixels || list.images.size() > glim_image::kMaxContainerPictures)
        std::abort();
    return 0;
}
